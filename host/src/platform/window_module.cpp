// Opens the window through the module next to the program, so GTK and WebKit
// are loaded only by a process that shows a window.
#include <dlfcn.h>

#include <filesystem>

#include "platform/window.hpp"

namespace tabrix::platform {
namespace {

using EntryPoint = void (*)(const WindowOptions*, http::Handler*, Result<void>*);

// Beside the running program, never from the working folder or the environment.
Result<std::filesystem::path> modulePath() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail("cannot find the program's folder: " + error.message());
    return self.parent_path() / "tabrix-window.so";
}

}  // namespace

Result<void> runWindow(const WindowOptions& options, http::Handler handler) {
    auto path = modulePath();
    if (!path) return std::unexpected(path.error());
    if (!std::filesystem::exists(*path))
        return fail(
            "this tabrix was built without its window; run it with --listen 127.0.0.1:0 instead");
    // Never unloaded: GTK and WebKit register exit handlers and threads that
    // must outlive the call, so unloading them could crash the process's exit.
    void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return fail(std::string("cannot load the window: ") + dlerror());
    auto entry = reinterpret_cast<EntryPoint>(dlsym(module, "tabrix_run_window"));
    if (!entry) return fail(std::string("cannot load the window: ") + dlerror());
    Result<void> result;
    entry(&options, &handler, &result);
    return result;
}

}  // namespace tabrix::platform
