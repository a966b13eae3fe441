// qorFrame pictures: IqBitmap and its two implementations, CqBitmapGDI (bitmaps cut into equal
// horizontal blocks, drawn plain, nine-grid or tiled, opaque, with a key colour or with per-pixel
// alpha) and CqIconGDI (icons at their own size).
#pragma once

#include "qfwBase.h"

// Low four bits of an image's mode word.
enum em_BltMode : int { BLT_NORMAL = 0, BLT_NINEGRID = 1, BLT_TILE = 2 };
// Bits 4-7 of the mode word.
enum em_TransparentMode : int { TRANS_NONE = 0, TRANS_KEYCOLOR = 0x10, TRANS_ALPHA = 0x20 };

class QFW_API IqBitmap {
public:
    IqBitmap() = default;
    virtual ~IqBitmap() = default;
    IqBitmap& operator=(const IqBitmap&) { return *this; }

    virtual long Create(HWND window, int width, int height, int bitsPerPixel) = 0;
    virtual long Release() = 0;
    virtual long Draw(HDC dc, const RECT& destination, UINT block, RECT* sourcePart) = 0;
    virtual long Update(HDC dc, const RECT& destination, const POINT& sourceOrigin) = 0;
    virtual HBITMAP GetBitmap() const = 0;
    virtual HBITMAP LoadBitmapW(HINSTANCE module, UINT resourceId) = 0;
    virtual HBITMAP LoadBitmapW(LPCWSTR path) = 0;
    virtual void SetBitmap(HBITMAP bitmap, UINT blockCount, RECT* sourceArea) = 0;
    virtual HICON GetIcon() const = 0;
    virtual HICON LoadIconW(HINSTANCE module, UINT resourceId) = 0;
    virtual HICON LoadIconW(LPCWSTR path) = 0;
    virtual void SetIcon(HICON icon) = 0;
    virtual DWORD GetOPCode() = 0;
    virtual void SetBltMode(em_BltMode mode, RECT* grid) = 0;
    virtual void SetTrasparentMode(em_TransparentMode mode, long value) = 0;
    virtual UINT GetBitmapBlock() = 0;
    virtual void GetSrcArea(RECT& area) = 0;
    virtual void GetImageSize(SIZE& size) = 0;
    virtual void GetImageSize(int& width, int& height) = 0;
};

struct CqBitmapGDIData;

class QFW_API CqBitmapGDI : public IqBitmap {
public:
    CqBitmapGDI();
    ~CqBitmapGDI() override;
    QFW_NO_COPY(CqBitmapGDI);

    // A top-down DIB section: 16 bits make 5-6-5 bit-fields, other depths BI_RGB. 0, or 1 when it
    // cannot be made.
    long Create(HWND window, int width, int height, int bitsPerPixel) override;
    long Release() override;
    long Draw(HDC dc, const RECT& destination, UINT block, RECT* sourcePart) override;
    long Update(HDC dc, const RECT& destination, const POINT& sourceOrigin) override;
    HBITMAP GetBitmap() const override;
    HBITMAP LoadBitmapW(HINSTANCE module, UINT resourceId) override;
    HBITMAP LoadBitmapW(LPCWSTR path) override;
    void SetBitmap(HBITMAP bitmap, UINT blockCount, RECT* sourceArea) override;
    HICON GetIcon() const override { return nullptr; }
    HICON LoadIconW(HINSTANCE, UINT) override { return nullptr; }
    HICON LoadIconW(LPCWSTR) override { return nullptr; }
    void SetIcon(HICON) override {}
    DWORD GetOPCode() override;
    void SetBltMode(em_BltMode mode, RECT* grid) override;
    // 0x20 with a non-zero value: the value is a mask bitmap whose bytes become the alpha.
    void SetTrasparentMode(em_TransparentMode mode, long value) override;
    UINT GetBitmapBlock() override;
    void GetSrcArea(RECT& area) override;
    void GetImageSize(SIZE& size) override;
    void GetImageSize(int& width, int& height) override;

private:
    CqBitmapGDIData* m_data;
};

struct CqIconGDIData;

class QFW_API CqIconGDI : public IqBitmap {
public:
    CqIconGDI();
    ~CqIconGDI() override;
    QFW_NO_COPY(CqIconGDI);

    long Create(HWND, int, int, int) override { return 0; }
    long Release() override;
    long Draw(HDC dc, const RECT& destination, UINT block, RECT* sourcePart) override;
    long Update(HDC, const RECT&, const POINT&) override { return 0; }
    HBITMAP GetBitmap() const override { return nullptr; }
    HBITMAP LoadBitmapW(HINSTANCE, UINT) override { return nullptr; }
    HBITMAP LoadBitmapW(LPCWSTR) override { return nullptr; }
    void SetBitmap(HBITMAP, UINT, RECT*) override {}
    HICON GetIcon() const override;
    HICON LoadIconW(HINSTANCE module, UINT resourceId) override;
    HICON LoadIconW(LPCWSTR path) override;
    void SetIcon(HICON icon) override;
    DWORD GetOPCode() override { return 0; }
    void SetBltMode(em_BltMode, RECT*) override {}
    void SetTrasparentMode(em_TransparentMode, long) override {}
    UINT GetBitmapBlock() override { return 1; }
    void GetSrcArea(RECT& area) override { area = RECT{}; }
    void GetImageSize(SIZE& size) override;
    void GetImageSize(int& width, int& height) override;

private:
    CqIconGDIData* m_data;
};
