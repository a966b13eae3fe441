// The records that carry the layout file's content and positions through the shell.
#pragma once

#include "base/cstr.h"
#include "base/list.h"

// One widget property: the id of the widget's SetProperty call and the text the layout gives.
struct PROPERTY {
    int id = 0;
    CStr value;
};

// One tab of the layout file. The layout reader deletes the PROPERTY records it made.
struct TAB_INFO {
    CStr name;
    int tabBgIcon[2];
    int tabIcon[2];
    int bigIcon[2];
    List<PROPERTY*> properties;
};

// A rectangle as position and size; right and bottom are exclusive.
struct CPosRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    CPosRect() = default;
    CPosRect(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}

    void Set(int x_, int y_, int width_, int height_) {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
    }
    void ToRECT(RECT* rect) const {
        rect->left = x;
        rect->top = y;
        rect->right = x + width;
        rect->bottom = y + height;
    }
    int GetRight() const { return x + width; }
    int GetBottom() const { return y + height; }
    void SetFromRECT(const RECT& rect) {
        x = rect.left;
        y = rect.top;
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }
};
