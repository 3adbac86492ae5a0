/*
 * Creates a libssh channel, hooks its exit and close callbacks to fields of the handle, and undoes
 * both when the handle dies. libssh keeps a pointer to callbacks_, so that struct has to stay
 * where it is until the callbacks are removed.
 */
#include "ssh/channel_handle.h"

#include <array>
#include <string_view>

namespace korvane::ssh {

ChannelHandle::ChannelHandle(ssh_session session) : channel_(ssh_channel_new(session)) {
  ssh_callbacks_init(&callbacks_);
  callbacks_.userdata = this;
  callbacks_.channel_exit_status_function = on_exit_status;
  callbacks_.channel_exit_signal_function = on_exit_signal;
  callbacks_.channel_close_function = on_close;
  if (channel_) ssh_set_channel_callbacks(channel_, &callbacks_);
}

ChannelHandle::~ChannelHandle() {
  if (!channel_) return;
  // The callbacks go first, so that closing the channel cannot call back into a handle that is
  // being destroyed.
  ssh_remove_channel_callbacks(channel_, &callbacks_);
  if (ssh_channel_is_open(channel_)) ssh_channel_close(channel_);
  ssh_channel_free(channel_);
}

ssh_channel ChannelHandle::release() {
  ssh_channel c = channel_;
  if (c) ssh_remove_channel_callbacks(c, &callbacks_);
  channel_ = nullptr;
  return c;
}

void ChannelHandle::on_exit_status(ssh_session, ssh_channel, int status, void* self) {
  static_cast<ChannelHandle*>(self)->exit_status_ = static_cast<std::uint32_t>(status);
}

void ChannelHandle::on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*,
                                   void* self) {
  static_cast<ChannelHandle*>(self)->exit_signal_ = exit_signal_label(signal ? signal : "");
}

void ChannelHandle::on_close(ssh_session, ssh_channel, void* self) { static_cast<ChannelHandle*>(self)->closed_ = true; }

// The comparison is exact, case included: TERM comes back as TERM, while WINCH becomes
// Custom("WINCH") and term becomes Custom("term").
std::string exit_signal_label(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kKnown{"ABRT", "ALRM", "FPE",  "HUP",  "ILL",  "INT",
                                                           "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};
  for (auto known : kKnown)
    if (name == known) return std::string(name);
  return "Custom(\"" + std::string(name) + "\")";
}

}  // namespace korvane::ssh
