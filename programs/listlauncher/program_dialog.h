// The list launcher's one dialog: the Start menu's programs as a list of rows, filled 6 rows per
// 50 ms tick; a tap stores the program in a launcher slot or opens it, then the dialog ends.
#pragma once

#include "program_item.h"
#include "program_list.h"
#include "qfwHosts.h"
#include "qfwLists.h"

namespace listlauncher {

constexpr int kStringClassName = 6001;
constexpr int kMenuBack = 6003;
constexpr int kCommandBack = 6002;
constexpr int kStringSelectCaption = 6100;
constexpr int kStringAddCaption = 6101;

class CProgramDialog : public CqSceneDialog {
public:
    CProgramDialog(HINSTANCE module, HWND parent, int slot);
    ~CProgramDialog() override;

    BOOL OnInitDialog() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTimer(UINT_PTR timer);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;
    void OnBnClicked(int id) override;

private:
    CProgramItem* Row(int index);
    void ShowDividers(int row, bool show);

    int slot_;
    RowScale scale_;
    CqListView* list_ = nullptr;
    CProgramList programs_;
    size_t next_ = 0;  // the next entry to turn into a row
    int rows_ = 0;
    bool filled_ = false;
    bool timing_ = false;
};

}  // namespace listlauncher
