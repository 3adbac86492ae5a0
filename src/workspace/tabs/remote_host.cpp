/*
 * Turns a host record into the value a remote terminal tab works from, with the record's UTF-8
 * strings as QString and its kind of host as a HostProtocol.
 */
#include "workspace/tabs/remote_host.h"

#include <QString>

namespace korvane::workspace {

terminal::RemoteHost remote_host_of(const hosts::Host& host) {
  terminal::RemoteHost remote;
  remote.id = host.id;
  // A host without a name goes by its address, so the tab still has a title.
  remote.name = QString::fromStdString(host.name.empty() ? host.address : host.name);
  remote.address = QString::fromStdString(host.address);
  remote.protocol = host.is_telnet()   ? shared::HostProtocol::Telnet
                    : host.is_serial() ? shared::HostProtocol::Serial
                                       : shared::HostProtocol::Ssh;
  remote.os = host.os;
  remote.line_delay_ms = host.line_delay_ms;
  remote.char_delay_ms = host.character_delay_ms;
  remote.backspace_sends_ctrl_h = host.backspace == hosts::BackspaceMode::ControlH;
  return remote;
}

}  // namespace korvane::workspace
