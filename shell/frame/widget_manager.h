// WidgetManager: the one maker and owner of the settings and internet tabs' data-and-view pairs,
// with the process-wide current kind that says which pair the shared routines use. Both tabs run
// on the user-interface thread and set the kind before each use.
#pragma once

#include <windows.h>

class WidgetData;
class WidgetView;

class WidgetManager {
public:
    enum Kind : int { kSettings = 1, kInternet = 2 };

    // Makes the pair of a kind, or leaves what it could not make null. The tabs register theirs;
    // the internet tab's chooses the grid or the list pair by its view mode.
    typedef void (*PairMaker)(WidgetData** data, WidgetView** view);
    static void SetPairMaker(int kind, PairMaker maker);

    // Made on first use; null when it cannot be made.
    static WidgetManager* Instance();

    virtual ~WidgetManager();
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    // The kind becomes current; its pair is made once and its view given the parameter. True.
    bool Initialize(int kind, int parameter, int unused = 0);
    // Clears and deletes both data objects, deinitializes and deletes both views, then the manager.
    void Deinitialize();

    WidgetData* GetWidgetData() const;
    WidgetView* GetWidgetView() const;
    void SelectSettings();
    void SelectInternet();

private:
    WidgetManager();

    WidgetData* settingsData_ = nullptr;
    WidgetView* settingsView_ = nullptr;
    WidgetData* internetData_ = nullptr;
    WidgetView* internetView_ = nullptr;
};

// The manager without making one, or null.
WidgetManager* GetWidgetManager();
// The current kind's data or view of the manager; null without a manager.
WidgetData* GetWidgetData();
WidgetView* GetCurrentWidgetView();
