// The terms dialog: the terms text with its links in a scrolling child scene (or in the dialog's
// own scene where the screen has no room for one), accept and decline, and the link view.
#pragma once

#include <windows.h>

#include <string>

#include "html_widget.h"
#include "qfwHosts.h"
#include "rich_text.h"

namespace geotos {

// The language a link opens in, "ll_CC" ("?hl=" and this are added to the address); empty when
// the language library cannot tell.
std::wstring LinkLanguageTag();
// The address a link opens; empty when it would not fit the 259 characters of the viewer's buffer.
std::wstring LinkUrl(const wchar_t* href);

class CllTosScene : public CqSceneWnd, public ILinkListener {
public:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void LeadIn() override;
    void OnLinkClicked(const wchar_t* href) override;
    LRESULT SettingChange(WPARAM wParam, LPARAM lParam);
    CqButton* checkBox() const { return checkBox_; }

    ILinkListener* dialogLinks = nullptr;

private:
    LRESULT OnCreateScene();
    void TakeResources();
    void Layout();

    HFONT font2_ = nullptr, font4_ = nullptr, font5_ = nullptr;
    COLORREF colour1_ = 0, colour3_ = 0;
    CqControl* text102_ = nullptr;
    CqControl* text103_ = nullptr;
    RichTextStatic* label_ = nullptr;
    CqButton* checkBox_ = nullptr;
    CqControl* text105_ = nullptr;
    CqControl* text106_ = nullptr;
};

class CllTosDlg : public CqSceneDialog, public ILinkListener {
public:
    CllTosDlg(HINSTANCE module, HWND parent);
    ~CllTosDlg() override;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    void OnLinkClicked(const wchar_t* href) override;
    LRESULT SettingChange(WPARAM wParam, LPARAM lParam);

    bool accepted() const { return accepted_; }
    bool answered() const { return answered_; }

private:
    void BuildTermsView();
    void Accept();
    void Decline();
    void ShowLinkView(const std::wstring& url);
    void HideLinkView();
    void DestroyTermsScene();

    HFONT fonts_[4] = {};
    COLORREF colours_[3] = {};
    CqButton* checkBox_ = nullptr;
    CqControl* backButton_ = nullptr;
    CqControl* acceptButton_ = nullptr;
    CqControl* declineButton_ = nullptr;
    RichTextStatic* textLabel_ = nullptr;
    CllTosScene* termsScene_ = nullptr;
    AcHtmlWidget htmlView_;
    HWND parent_;
    bool accepted_ = false;
    bool answered_ = false;
};

}  // namespace geotos
