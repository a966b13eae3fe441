// Devices and services of the handset: the device host loads the stream drivers and services that
// the registry names (HKLM "Drivers\BuiltIn\<name>", "Services\<name>": "Dll", "Prefix", "Index")
// and serves them to every process. CreateFileW opens a device by its name ("KBD1:", "QGS0:").
#pragma once

#include "handset/base.h"
#include "handset/errors.h"
#include "handset/files.h"

#ifndef ERROR_DEV_NOT_EXIST
#define ERROR_DEV_NOT_EXIST 55L
#endif
#ifndef ERROR_SERVICE_NOT_ACTIVE
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#endif

// The service host's own I/O control codes, passed on to the service's IOControl entry point.
#define IOCTL_SERVICE_REFRESH 0x0104000Cu
#define IOCTL_SERVICE_CONTROL 0x0104001Cu

// The stream-driver entry points, "<PREFIX>_Init" and so on. Contexts are pointer-sized here.
// Init gets the driver's registry key path (a LPCWSTR) for a driver, the "Context" value for a
// service; it answers the device context, 0 for failure.
typedef DWORD_PTR (*PFN_DEVICE_INIT)(DWORD_PTR context, LPCVOID busContext);
typedef BOOL (*PFN_DEVICE_DEINIT)(DWORD_PTR deviceContext);
typedef DWORD_PTR (*PFN_DEVICE_OPEN)(DWORD_PTR deviceContext, DWORD access, DWORD shareMode);
typedef BOOL (*PFN_DEVICE_CLOSE)(DWORD_PTR openContext);
// Read and Write answer the bytes moved, or (DWORD)-1 for failure.
typedef DWORD (*PFN_DEVICE_READ)(DWORD_PTR openContext, LPVOID buffer, DWORD count);
typedef DWORD (*PFN_DEVICE_WRITE)(DWORD_PTR openContext, LPCVOID buffer, DWORD count);
typedef DWORD (*PFN_DEVICE_SEEK)(DWORD_PTR openContext, LONG amount, WORD type);
typedef BOOL (*PFN_DEVICE_IOCONTROL)(DWORD_PTR openContext, DWORD code, PBYTE in, DWORD inBytes, PBYTE out,
                                     DWORD outBytes, PDWORD actualOut);
typedef void (*PFN_DEVICE_POWER)(DWORD_PTR deviceContext);

extern "C" {

// On a device handle (CreateFileW of a device name) or a service handle (GetServiceHandle). The
// buffers are copied to the driver and back: in, then out up to outBytes.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);

// Loads the service HKLM "Services\<name>" into the host and runs its Init, unless it runs already.
// The handle names the running service; NULL with the error when it cannot start.
HANDLE ActivateService(LPCWSTR lpszDevKey, DWORD dwClientInfo);
// Loads the driver of the key below HKLM (such as L"Drivers\\BuiltIn\\GpsShield") and runs its
// Init. lpRegEnts and cRegEnts (values added to the key) are not supported: they must be 0.
HANDLE ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID lpRegEnts, DWORD cRegEnts, LPVOID lpvParam);
HANDLE ActivateDevice(LPCWSTR lpszDevKey, DWORD dwClientInfo);
// Runs the driver's Deinit and unloads it.
BOOL DeactivateDevice(HANDLE hDevice);

// A handle for ServiceIoControl on the running service of this name ("QGS0:"); the IOControl entry
// point gets the service's device context. INVALID_HANDLE_VALUE when no such service runs. The
// module's name is copied to szDllName when given (*pdwDllBuf characters, set to the size needed).
HANDLE GetServiceHandle(LPWSTR szPrefix, LPWSTR szDllName, DWORD* pdwDllBuf);
BOOL ServiceIoControl(HANDLE hService, DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                      LPVOID lpOutBuf, DWORD nOutBufSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);

}  // extern "C"
