// Preloaded into the Wayland saver to plant one fault at its Nth swap (counted from 1):
// FAULT_FAILED_SWAP=N fails that swap as a lost surface does (it shows nothing, and EGL says
// EGL_BAD_SURFACE once); FAULT_REFUSED_REQUEST=N sends, just before that swap, a request the
// compositor must refuse (a bind of a global it never named), as a saver's own mistake would.
// FAULT_HIDDEN_GLOBAL=INTERFACE hides the compositor's global of that interface from the
// saver's registry, as a compositor without it would.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace {

wl_display* display = nullptr;
int swaps = 0;
bool failedSwapToTell = false;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The swap a variable names, read once; 0 (no swap) where it is not set.
int PlantedSwap(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::atoi(value) : 0;
}
const int failedSwap = PlantedSwap("FAULT_FAILED_SWAP");
const int refusedRequestSwap = PlantedSwap("FAULT_REFUSED_REQUEST");
const char* const hiddenGlobal = std::getenv("FAULT_HIDDEN_GLOBAL");

// The registry's listener as the saver gave it, and one that passes on all but the hidden.
const wl_registry_listener* registryListener = nullptr;

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  if (hiddenGlobal == nullptr || std::strcmp(hiddenGlobal, interface) != 0) {
    registryListener->global(data, registry, name, interface, version);
  }
}
void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name) {
  registryListener->global_remove(data, registry, name);
}
const wl_registry_listener kHidingListener{OnGlobal, OnGlobalRemove};

}  // namespace

extern "C" int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  static const auto next =
      Next<int (*)(wl_proxy*, void (**)(void), void*)>("wl_proxy_add_listener");
  if (std::strcmp(wl_proxy_get_class(proxy), wl_registry_interface.name) == 0) {
    registryListener = reinterpret_cast<const wl_registry_listener*>(implementation);
    implementation = reinterpret_cast<void (**)(void)>(
        const_cast<wl_registry_listener*>(&kHidingListener));
  }
  return next(proxy, implementation, data);
}

extern "C" wl_display* wl_display_connect(const char* name) {
  static const auto next = Next<wl_display* (*)(const char*)>("wl_display_connect");
  display = next(name);
  return display;
}

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay eglDisplay, EGLSurface surface) {
  static const auto next = Next<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglSwapBuffers");
  ++swaps;
  if (swaps == failedSwap) {
    failedSwapToTell = true;
    return EGL_FALSE;
  }
  if (swaps == refusedRequestSwap && display != nullptr) {
    // No global is ever named 0: the compositor answers with a protocol error.
    constexpr uint32_t kNoSuchGlobal = 0;
    wl_registry_bind(wl_display_get_registry(display), kNoSuchGlobal, &wl_output_interface, 1);
  }
  return next(eglDisplay, surface);
}

extern "C" EGLint eglGetError() {
  static const auto next = Next<EGLint (*)()>("eglGetError");
  if (failedSwapToTell) {
    failedSwapToTell = false;
    return EGL_BAD_SURFACE;
  }
  return next();
}
