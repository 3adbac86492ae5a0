// Precompiled for the UI's tests: qt.h and GoogleTest.
#pragma once

#include "qt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
