// PhotoPickerLauncher: lets a tab have the user pick a picture with the photo picker program and
// read the result afterwards. The caller's window receives WM_PHOTOPICKER_STATUS each time the
// picker reports.
#pragma once

#include <windows.h>

class PhotoPickerLauncher {
public:
    PhotoPickerLauncher();
    PhotoPickerLauncher(const PhotoPickerLauncher&) = delete;
    PhotoPickerLauncher& operator=(const PhotoPickerLauncher&) = delete;
    ~PhotoPickerLauncher();

    // Subscribes window to the result of the pick filed under the application name.
    bool Prepare(HWND window, const wchar_t* applicationName);
    // True when the picker program started.
    bool Launch();
    // -1 when no pick is under way or no status was reported.
    int GetStatus();
    const wchar_t* GetFilePath();
    bool FindInstance(HWND* window);
    bool BringToFront(HWND window);
    bool Hide(HWND window);
    bool Close(HWND window);
    bool Reset();

    void SetCropOption(bool crop, bool userShape) {
        crop_ = crop ? 1 : 0;
        cropUser_ = userShape ? 1 : 0;
    }
    void SetCameraOption(bool camera, bool normalMode) {
        camera_ = camera ? 1 : 0;
        cameraNormal_ = normalMode ? 1 : 0;
    }

private:
    bool OpenResultKey(HKEY* key) const;

    int active_ = 0;
    HREGNOTIFY notification_ = nullptr;
    HWND window_ = nullptr;
    wchar_t applicationName_[MAX_PATH] = {};
    wchar_t keyPath_[MAX_PATH] = {};
    wchar_t filePath_[MAX_PATH] = {};
    PROCESS_INFORMATION process_ = {};
    int crop_ = 0;
    int cropUser_ = 0;
    int camera_ = 1;
    int cameraNormal_ = 1;
};
