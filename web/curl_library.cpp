// The libcurl entry points the program calls, each handing on to the library's own. The
// library is opened by the first call, not at the program's start: with the libraries it
// brings (HTTP/2, LDAP, SASL, RTMP, SSH) it would be loaded and relocated before the
// window's first frame, for requests that come later or never.

#include "web/curl_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

// The name the library is installed under, the one a link against it records.
constexpr const char* kLibraryName = "libcurl.so.4";

struct Library {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_free) free_memory = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_strerror) url_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_setopt) multi_setopt = nullptr;
  decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
  bool loaded = false;
};

template <typename Fn>
bool take(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
  return slot != nullptr;
}

Library open_library() {
  Library l;
  void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) return l;
  l.loaded =
      take(library, "curl_global_init", l.global_init) && take(library, "curl_easy_init", l.easy_init) &&
      take(library, "curl_easy_setopt", l.easy_setopt) && take(library, "curl_easy_perform", l.easy_perform) &&
      take(library, "curl_easy_cleanup", l.easy_cleanup) && take(library, "curl_easy_getinfo", l.easy_getinfo) &&
      take(library, "curl_easy_reset", l.easy_reset) && take(library, "curl_easy_strerror", l.easy_strerror) &&
      take(library, "curl_slist_append", l.slist_append) && take(library, "curl_slist_free_all", l.slist_free_all) &&
      take(library, "curl_free", l.free_memory) && take(library, "curl_url", l.url) &&
      take(library, "curl_url_cleanup", l.url_cleanup) && take(library, "curl_url_get", l.url_get) &&
      take(library, "curl_url_set", l.url_set) && take(library, "curl_url_strerror", l.url_strerror) &&
      take(library, "curl_multi_init", l.multi_init) && take(library, "curl_multi_add_handle", l.multi_add_handle) &&
      take(library, "curl_multi_remove_handle", l.multi_remove_handle) &&
      take(library, "curl_multi_cleanup", l.multi_cleanup) &&
      take(library, "curl_multi_info_read", l.multi_info_read) && take(library, "curl_multi_setopt", l.multi_setopt) &&
      take(library, "curl_multi_socket_action", l.multi_socket_action);
  // A library without every entry point is not the one the program was built for.
  if (!l.loaded) {
    ::dlclose(library);
    return Library{};
  }
  return l;
}

// Opened once, by whichever thread asks first; the others wait for it.
const Library& library() {
  static const Library opened = open_library();
  return opened;
}

// Handles come only from a library that was opened. Without the library no handle was
// ever made, so the entry points that take a handle need not check for it.
bool loaded() {
  return library().loaded;
}

}  // namespace

bool korvane::web::open_curl() {
  return loaded();
}

// An option's number tells the kind of its one argument (by the ranges of CURLOPTTYPE_*,
// which the multi options share). The argument is read as that kind and handed on as it.
template <typename Call, typename Handle, typename Option>
auto hand_on_option(Call call, Handle handle, Option option, va_list& args) {
  const long number = option;
  if (number < CURLOPTTYPE_OBJECTPOINT) return call(handle, option, va_arg(args, long));
  if (number < CURLOPTTYPE_FUNCTIONPOINT) return call(handle, option, va_arg(args, void*));
  if (number < CURLOPTTYPE_OFF_T) return call(handle, option, va_arg(args, void (*)(void)));
  if (number < CURLOPTTYPE_BLOB) return call(handle, option, va_arg(args, curl_off_t));
  return call(handle, option, va_arg(args, void*));
}

// Each variadic entry point starts its arguments after an enum. The language promotes the
// enum to int, and libcurl's own definitions read it as an int of the same size and place,
// so the warning of undefined behaviour does not apply here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) {
  return loaded() ? library().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  return loaded() ? library().easy_init() : nullptr;
}

CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  if (!loaded()) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const CURLcode result = hand_on_option(library().easy_setopt, curl, option, args);
  va_end(args);
  return result;
}

CURLcode curl_easy_perform(CURL* curl) {
  return loaded() ? library().easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  if (loaded()) library().easy_cleanup(curl);
}

// Every information's one argument is a pointer to where its value goes.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  if (!loaded()) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return library().easy_getinfo(curl, info, out);
}

void curl_easy_reset(CURL* curl) {
  if (loaded()) library().easy_reset(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  return loaded() ? library().easy_strerror(code) : korvane::web::kCurlNotLoaded;
}

curl_slist* curl_slist_append(curl_slist* list, const char* data) {
  return loaded() ? library().slist_append(list, data) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (loaded()) library().slist_free_all(list);
}

void curl_free(void* p) {
  if (loaded()) library().free_memory(p);
}

CURLU* curl_url(void) {
  return loaded() ? library().url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  if (loaded()) library().url_cleanup(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  return loaded() ? library().url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return loaded() ? library().url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code) {
  return loaded() ? library().url_strerror(code) : korvane::web::kCurlNotLoaded;
}

CURLM* curl_multi_init(void) {
  return loaded() ? library().multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return loaded() ? library().multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return loaded() ? library().multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return loaded() ? library().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgs_in_queue) {
  return loaded() ? library().multi_info_read(multi, msgs_in_queue) : nullptr;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...) {
  if (!loaded()) return CURLM_BAD_HANDLE;
  va_list args;
  va_start(args, option);
  const CURLMcode result = hand_on_option(library().multi_setopt, multi, option, args);
  va_end(args);
  return result;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running_handles) {
  return loaded() ? library().multi_socket_action(multi, socket, events, running_handles) : CURLM_BAD_HANDLE;
}

}  // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
