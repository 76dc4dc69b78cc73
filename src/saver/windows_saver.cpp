// The demo as a Windows screen saver (.scr): over the whole desktop for "/s", one picture on
// each monitor, ending at the first key, button or real move of the mouse, or when another
// window takes the focus; in the settings' little screen for "/p HWND", ending when that
// window goes; the settings dialog for "/c" or no argument. The looks are the ones chosen in
// the settings. Both draw at the display's pace, at most 60 frames a second (the preview 30),
// sleeping between frames, and leave the system's screen saver and monitor power alone.
// The saver is linked without SDL's start-up library, so its main is the program's own.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/run_options.h"
#include "saver/saver_arguments.h"
#include "saver/windows_settings.h"

#undef main

namespace {

constexpr wchar_t kPreviewClass[] = L"PlasmaTunnelPreview";
// The little screen of the settings needs no more.
constexpr int kPreviewFramePeriodUs = 1000000 / 30;

// The desktop's monitors as EnumDisplayMonitors finds them.
std::vector<ScreenRect> monitors;

// Hands SDL a setting through the environment, where it reads them when it starts.
void SetSdlVariable(const std::string& name, const std::string& value) {
  _putenv((name + "=" + value).c_str());
}

// SDL's own window procedure, to which the saver's hands every message but one.
WNDPROC sdlWindowProcedure = nullptr;

// Swallows the system's order to start the screen saver, as Windows' own savers do: one
// runs already, this one, and another (the one in the settings' preview, say) must not
// start over it. The monitor's power commands, and everything else, go on to SDL, which lets
// the system have them.
LRESULT CALLBACK KeepTheOneSaver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsScreenSaverCommand(message, static_cast<std::uint64_t>(wParam))) {
    return 0;
  }
  return CallWindowProcW(sdlWindowProcedure, window, message, wParam, lParam);
}

// Keeps the saver's window above every other and the only saver, and hides the mouse over it.
void TakeTheDesktop() {
  SDL_ShowCursor(SDL_DISABLE);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) > 0) {
    SetWindowPos(info.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    sdlWindowProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        info.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepTheOneSaver)));
  }
}

// Notes one monitor of the desktop, as EnumDisplayMonitors calls for each.
BOOL CALLBACK NoteMonitor(HMONITOR, HDC, RECT* area, LPARAM) {
  monitors.push_back({area->left, area->top, area->right, area->bottom});
  return TRUE;
}

// The virtual desktop, which holds every monitor.
ScreenRect VirtualDesktop() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
          top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// "/s": a frameless window over the whole desktop at its own resolution, with one picture in
// the middle of each monitor and black between them, never across a bezel.
int ShowOverDesktop() {
  const ScreenRect desktop = VirtualDesktop();
  SetSdlVariable("SDL_VIDEO_WINDOW_POS",
                 std::to_string(desktop.left) + "," + std::to_string(desktop.top));
  if (!StartVideo(SaverManners(kSaverFramePeriodUs, true))) {
    return 1;
  }
  runOptions = ReadSaverSettings();
  RunWindow window = DemoWindow(false);
  window.width = desktop.right - desktop.left;
  window.height = desktop.bottom - desktop.top;
  window.extraVideoFlags = SDL_NOFRAME;
  if (!OpenRun(window)) {
    return 1;
  }
  EnumDisplayMonitors(nullptr, nullptr, NoteMonitor, 0);
  FitViewports(FitEachMonitor(desktop, monitors));
  TakeTheDesktop();
  while (!RunFrame(Ending::kAnyInput)) {
  }
  return EndRun();
}

// Gives this thread the host window's DPI awareness, which Windows wants a child window to
// share with its parent (the Screen Saver settings are not per-monitor aware, as this
// program is). Looked up at run time: Windows before 10 has neither call, and there every
// window of a process has its one awareness.
void TakeHostsDpiAwareness(HWND host) {
  using Context = HANDLE;  // a DPI_AWARENESS_CONTEXT
  const HMODULE user = GetModuleHandleW(L"user32.dll");
  // Through the type that matches any function, as the calls' own types differ from FARPROC's.
  using AnyFunction = void (*)();
  const auto windowContext = reinterpret_cast<Context(WINAPI*)(HWND)>(
      reinterpret_cast<AnyFunction>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
  const auto setThreadContext = reinterpret_cast<Context(WINAPI*)(Context)>(
      reinterpret_cast<AnyFunction>(GetProcAddress(user, "SetThreadDpiAwarenessContext")));
  if (windowContext != nullptr && setThreadContext != nullptr) {
    setThreadContext(windowContext(host));
  }
}

// A window of this process covering the host's client area: SDL draws only into windows
// whose messages it can take, which another process's window is not. OpenGL on Windows
// wants a device context of the window's own and no drawing over its neighbours.
HWND CoverHostWindow(HWND host, const RECT& area) {
  TakeHostsDpiAwareness(host);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW preview{};
  preview.style = CS_OWNDC;
  preview.lpfnWndProc = DefWindowProcW;
  preview.hInstance = instance;
  preview.lpszClassName = kPreviewClass;
  RegisterClassW(&preview);
  return CreateWindowExW(0, kPreviewClass, L"",
                         WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                         area.right, area.bottom, host, nullptr, instance, nullptr);
}

// "/p HWND": drawn in the host window until it goes away.
int ShowInPreview(HWND host) {
  RECT area;
  if (!GetClientRect(host, &area)) {
    std::fprintf(stderr, "GetClientRect(): no window %p to preview in\n", static_cast<void*>(host));
    return 1;
  }
  const HWND cover = CoverHostWindow(host, area);
  if (cover == nullptr) {
    std::fprintf(stderr, "CreateWindowExW(): error %lu\n", GetLastError());
    return 1;
  }
  SetSdlVariable("SDL_WINDOWID", std::to_string(reinterpret_cast<UINT_PTR>(cover)));
  if (!StartVideo(SaverManners(kPreviewFramePeriodUs, true))) {
    return 1;
  }
  runOptions = ReadSaverSettings();
  if (!OpenRun(RunWindow{area.right, area.bottom, 0, nullptr})) {
    return 1;
  }
  while (!RunFrame(Ending::kEscape) && IsWindow(host)) {
  }
  return EndRun();
}

HWND AsWindow(std::uint64_t number) {
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(number));
}

}  // namespace

int main(int argc, char* argv[]) {
  const WindowsSaverRequest request = ReadWindowsSaverRequest(argc, argv);
  switch (request.mode) {
    case WindowsSaverRequest::kShow:
      return ShowOverDesktop();
    case WindowsSaverRequest::kPreview:
      return ShowInPreview(AsWindow(request.window));
    case WindowsSaverRequest::kSettings:
      ShowSaverSettings(AsWindow(request.window));
      return 0;
    case WindowsSaverRequest::kMalformed:
      break;
  }
  std::fprintf(stderr, "usage: plasma-tunnel.scr [/s | /p HWND | /c[:HWND]]\n");
  return 1;
}
