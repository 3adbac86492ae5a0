// Asio's own functions, compiled once here instead of in every unit that includes Asio
// (ASIO_SEPARATE_COMPILATION): its code builds with its own warning flags, see CMakeLists.txt.
#include <asio/impl/src.hpp>
