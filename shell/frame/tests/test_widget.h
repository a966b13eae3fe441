// A widget for the frame's tests: it records every call of the contract, can be told to fail or
// wait in Initialize, and draws its name in the middle of the widget area.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/widget.h"

namespace frame_test {

// What every test widget did, in order: "<name> <call>".
class CallLog {
public:
    static CallLog& Get() {
        static CallLog log;
        return log;
    }
    void Add(const std::wstring& line) {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(line);
    }
    std::vector<std::wstring> Lines() {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    bool Contains(const std::wstring& line) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::wstring& l : lines_) {
            if (l == line) return true;
        }
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::wstring> lines_;
};

// Behaviour by tab name, set before the frame starts: Initialize fails for names in failing; for
// the name in waitFor it waits until the named event is set.
struct TestWidgetPlan {
    std::wstring failing;
    std::wstring waitFor;
    std::wstring waitEvent;
    static TestWidgetPlan& Get() {
        static TestWidgetPlan plan;
        return plan;
    }
};

class TestWidget : public Widget {
public:
    explicit TestWidget(const wchar_t* name) : name_(name) { Log(L"created"); }
    ~TestWidget() override { Log(L"deleted"); }

    HRESULT Initialize(int width) override {
        Log(L"Initialize " + std::to_wstring(width));
        TestWidgetPlan& plan = TestWidgetPlan::Get();
        if (name_ == plan.waitFor) {
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, plan.waitEvent.c_str());
            WaitForSingleObject(event, INFINITE);
            CloseHandle(event);
        }
        if (name_ == plan.failing) return E_FAIL;
        return Widget::Initialize(width, 3);
    }
    bool SetProperty(int id, const wchar_t* value) override {
        Log(L"SetProperty " + std::to_wstring(id) + L" " + value);
        return true;
    }
    void OnActivate() override {
        Log(L"OnActivate");
        Widget::OnActivate();
    }
    void OnDeactivate() override {
        Log(L"OnDeactivate");
        Widget::OnDeactivate();
    }
    void Resize(const CPosRect* area, const CPosRect* title) override {
        area_ = *area;
        Log(L"Resize " + std::to_wstring(area->width) + L"x" + std::to_wstring(area->height));
        Widget::Resize(area, title);
    }
    using Widget::Resize;
    void Render(HDC dc, const CPosRect*) override {
        RECT box = {area_.x, area_.y + area_.height / 2 - 20, area_.GetRight(),
                    area_.y + area_.height / 2 + 20};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, name_.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    using Widget::Render;
    bool OnLButtonDown(int x, int y) override {
        Log(L"OnLButtonDown " + std::to_wstring(x) + L"," + std::to_wstring(y));
        return true;
    }
    void OnLButtonUp(int x, int y, int gesture) override {
        Log(L"OnLButtonUp " + std::to_wstring(x) + L"," + std::to_wstring(y) + L" " +
            std::to_wstring(gesture));
    }
    using Widget::OnLButtonUp;
    void OnKeyDown(int virtualKey, LPARAM) override { Log(L"OnKeyDown " + std::to_wstring(virtualKey)); }
    void OnCommand(int commandId) override { Log(L"OnCommand " + std::to_wstring(commandId)); }
    void ShowMenuBar(int flag) override { Log(L"ShowMenuBar " + std::to_wstring(flag)); }

private:
    void Log(const std::wstring& call) {
        CallLog::Get().Add(name_ + L" " + call);
        DebugTrace(L"TestWidget %s %s", name_.c_str(), call.c_str());
    }

    std::wstring name_;
    CPosRect area_;
};

// Registers one factory row per word, each making a TestWidget named after the tab's word.
template <const wchar_t* Word>
Widget* MakeTestWidget() {
    return new TestWidget(Word);
}

inline constexpr wchar_t kHome[] = L"Home";
inline constexpr wchar_t kPeople[] = L"People";
inline constexpr wchar_t kMessaging[] = L"Messaging";
inline constexpr wchar_t kEmail[] = L"Email";
inline constexpr wchar_t kWeather[] = L"Weather";

// The rows of the default layout's first tabs, with their own type ids.
inline void RegisterTestWidgets() {
    FrameControl::SetExtraWidgetRow(nullptr, nullptr, 0);
    FrameControl::SetExtraWidgetRow(kHome, &MakeTestWidget<kHome>, kWidgetHome);
    FrameControl::SetExtraWidgetRow(kPeople, &MakeTestWidget<kPeople>, kWidgetPeople);
    FrameControl::SetExtraWidgetRow(kMessaging, &MakeTestWidget<kMessaging>, kWidgetMessaging);
    FrameControl::SetExtraWidgetRow(kEmail, &MakeTestWidget<kEmail>, kWidgetEmail);
    FrameControl::SetExtraWidgetRow(kWeather, &MakeTestWidget<kWeather>, kWidgetWeather);
}

}  // namespace frame_test
