// mascript.dll's stand-in: an engine object that logs every call to <root>/standins/mascript.log
// and, once the program's hooks are up (the first heartbeat), replays the lines of
// <root>/standins/mascript.script on a thread of its own, each after the last one's result:
//   qfwClickButton {CtrlID=12}
//   qfwChangeEdit {name} {new text}
// A line's braces are its arguments (argv[1], argv[2]); blank lines and lines starting with '#' are
// skipped; a command nobody registered is logged as "unknown NAME".
#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/mascript.h"
#include "standin_log.h"

namespace {

// Commands registered by the program go into a map, and the first heartbeat starts one detached
// thread that reads the script, looks up each line's command and calls its handler there. The map
// is shared between the caller's thread and the replay thread, so m_lock guards it. A line is
// looked up only when its turn comes, so its command must be registered by then. The other methods
// log their call and return a fixed value.
class Engine : public IMaScriptEngine {
public:
    int RegisterCommand(const wchar_t* name, MaCommandHandler handler, void* context) override {
        Log("RegisterCommand " + Narrow(name));
        std::lock_guard<std::mutex> lock(m_lock);
        // A repeated name replaces the earlier handler and context; a null name is logged but not
        // stored.
        if (name) m_commands[name] = {handler, context};
        return 1;
    }
    int Heartbeat() override {
        // exchange returns the old value, so even with concurrent heartbeats just one caller sees
        // false and starts the replay.
        if (!m_beating.exchange(true)) {
            Log("Heartbeat");
            std::thread(&Engine::Replay, this).detach();
        }
        return 1;
    }
    int Reserved() override {
        Log("Reserved");
        return 0;
    }
    int Record(const wchar_t* name, const wchar_t* format, ...) override {
        wchar_t text[1100] = {};
        va_list args;
        va_start(args, format);
        // The limit of 1099 leaves the last zeroed element untouched, so cut text is still
        // terminated.
        if (format) _vsnwprintf(text, 1099, format, args);
        va_end(args);
        Log("Record " + Narrow(name) + " " + Narrow(text));
        return 1;
    }
    int Trace(const wchar_t* text) override {
        Log("Trace " + Narrow(text));
        return 1;
    }
    int Operation5(void*, void*) override {
        Log("Operation5");
        return 0;
    }
    int SetResultValue(const wchar_t* name, int value) override {
        Log("SetResultValue " + Narrow(name) + " " + std::to_string(value));
        return 1;
    }
    int SetResult(const wchar_t* text) override {
        Log("SetResult " + Narrow(text));
        return 1;
    }
    int Operation8(void*, void*) override {
        Log("Operation8");
        return 1;
    }

private:
    static std::string Narrow(const wchar_t* text) { return text ? hs::ToUtf8(text) : std::string("(null)"); }
    static void Log(const std::string& line) { standin::Record("mascript", line); }

    void Replay() {
        std::ifstream script(hs::RootPath("standins") + "/mascript.script");
        std::string line;
        while (std::getline(script, line)) {
            // A script with CRLF line ends would otherwise leave the '\r' in the command name, and
            // the lookup would miss.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::wstring> words;
            const size_t space = line.find(' ');
            words.push_back(hs::FromUtf8(line.substr(0, space)));
            // "qfwChangeEdit {name} {new text}" gives three words, the spaces inside braces kept;
            // "{}" gives an empty argument, and an unclosed brace ends the search.
            for (size_t open = line.find('{'); open != std::string::npos; open = line.find('{', open + 1)) {
                const size_t close = line.find('}', open);
                if (close == std::string::npos) break;
                words.push_back(hs::FromUtf8(line.substr(open + 1, close - open - 1)));
                open = close;
            }
            std::pair<MaCommandHandler, void*> command{nullptr, nullptr};
            {
                // The lock covers the lookup alone: a handler that calls RegisterCommand would
                // deadlock if it were still held.
                std::lock_guard<std::mutex> lock(m_lock);
                auto found = m_commands.find(words[0]);
                if (found != m_commands.end()) command = found->second;
            }
            if (!command.first) {
                Log("unknown " + Narrow(words[0].c_str()));
                continue;
            }
            std::vector<const wchar_t*> argv;
            // These pointers borrow from words, so they last only until this line's pass ends.
            for (const std::wstring& w : words) argv.push_back(w.c_str());
            Log("Run " + line);
            const int result = command.first(command.second, static_cast<int>(argv.size()), argv.data());
            Log("Ran " + std::to_string(result));
        }
        Log("Replayed");
    }

    std::mutex m_lock;
    std::map<std::wstring, std::pair<MaCommandHandler, void*>> m_commands;
    std::atomic<bool> m_beating{false};
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMaScriptEngine* GetScriptEngine(int) {
    // Never deleted, because the detached replay thread keeps using the engine.
    static Engine* engine = new Engine;
    return engine;
}
