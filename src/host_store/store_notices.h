#pragma once

// The texts of the hosts data's notices and of the hosts database's errors.

#include <QString>
#include <optional>
#include <string_view>

#include "hosts/data/host_data.h"
#include "hosts/database/open_error.h"
#include "hosts/kept_keys/key_files.h"

namespace korvane::host {

// "host.store.not_saved.<operation>" with the error; an operation without a text of its
// own says what a new host would.
QString not_saved_message(hosts::StoreOperation operation, std::string_view error);
// The text of a notice; none for events that are not notices.
std::optional<QString> describe_store_notice(const hosts::DataEvent& event);
// Why the database file cannot be used: newer, too old, or the failure's own text.
QString describe_hosts_database_error(const hosts::HostsDatabaseError& error);
// Why a key file could not be kept or read: no key folder, unreadable, or the system's text.
QString describe_key_file_error(const hosts::kept_keys::KeyFileError& error);

}  // namespace korvane::host
