// qorFrame's process-wide picture cache: one decoded picture per path or resource, shared by
// every user with a reference count. Pictures handed out go back through ReleaseImage.
#pragma once

#include "qfwImage.h"

enum EM_DISPLAY_TYPE : int { DISPLAY_TYPE_IMAGE = 1, DISPLAY_TYPE_2 = 2, DISPLAY_TYPE_3 = 3 };

// The picture properties of a load (read only).
struct ST_PIC_INFO {
    signed char blockCount;
    DWORD mode;  // em_BltMode | em_TransparentMode
    COLORREF keyColor;
    LPCWSTR maskPath;
    int maskId;        // 1 or more: the mask is a bitmap resource of the module
    RECT* sourceArea;  // all values 0 or less: absent
    RECT* grid;        // likewise
};

// One cached picture.
struct ST_IBMPRENDER_INFO {
    int refCount;
    HINSTANCE module;
    WORD resourceId;
    wchar_t* path;
    IqBitmap* image;  // owned; NULL for display types other than 1
};

class CqImageManagerImp;

class QFW_API CqImageManager {
public:
    CqImageManager();
    ~CqImageManager();
    QFW_NO_COPY(CqImageManager);

    static CqImageManager* GetInstance();
    static CqImageManager s_ImgManager;

    // 0 success, 1 the picture did not load, 2 invalid argument, 3 out of memory.
    long LoadImageW(LPCWSTR path, EM_DISPLAY_TYPE type, ST_PIC_INFO& info, IqBitmap** out);
    long LoadImageW(HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type, ST_PIC_INFO& info,
                    IqBitmap** out);
    long LoadIconW(LPCWSTR path, EM_DISPLAY_TYPE type, ST_PIC_INFO& info, IqBitmap** out);
    long LoadIconW(HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type, ST_PIC_INFO& info,
                   IqBitmap** out);
    long ReleaseImage(IqBitmap* image);

protected:
    ST_IBMPRENDER_INFO* CheckIsPicLoaded(LPCWSTR path);
    ST_IBMPRENDER_INFO* CheckIsPicLoaded(HINSTANCE module, WORD resourceId);

private:
    long _SetImagePropertiesGDI(HINSTANCE module, IqBitmap* image, ST_PIC_INFO& info, HBITMAP bitmap,
                                HICON icon);
    long Load(bool icon, LPCWSTR path, HINSTANCE module, WORD resourceId, EM_DISPLAY_TYPE type,
              ST_PIC_INFO& info, IqBitmap** out);

    CqImageManagerImp* m_imp;
};
