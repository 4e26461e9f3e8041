/* A DLL that should never run: planted beside the Windows builder under the
   names of DLLs a console program may load, it leaves a mark beside itself
   ("<its own path>.ran") the moment it is loaded. Its CNG entry points all
   fail, so a builder that took them from here could not hash either. */
/* Lean: the full header declares CNG with its real parameters. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define STATUS_UNSUCCESSFUL_ ((LONG)0xC0000001L)

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      lstrcpyW(path + n, L".ran");
      HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
  }
  return TRUE;
}

__declspec(dllexport) LONG WINAPI BCryptOpenAlgorithmProvider(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptGetProperty(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptCreateHash(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptHashData(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptFinishHash(void) { return STATUS_UNSUCCESSFUL_; }
__declspec(dllexport) LONG WINAPI BCryptDestroyHash(void) { return STATUS_UNSUCCESSFUL_; }
