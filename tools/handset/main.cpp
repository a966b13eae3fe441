// handset [--root DIR] <verb> [arguments]: the command that people and tests use on a handset.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "handset/host/root.h"
#include "verbs.h"

namespace handset_tool {

namespace {
// One row of the command table. main compares the name exactly and calls run with the arguments
// after the verb; the usage printers read the forms. Rows are initialised by position, so a member
// added in the middle shifts the values of every row.
struct Verb {
    const char* name;
    // Each string is one form and may span several lines. A continuation line starts with a tab,
    // which leaves its usage column blank. Adjacent literals join into one string, so in the table
    // a comma begins a new form, and a forgotten comma would run two forms together.
    std::vector<const char*> forms;  // "arguments<TAB>what it does"
    // The result becomes the exit status of the process, as main returns it unchanged.
    int (*run)(const Args&);
};

// Declared ahead because of a circle: the table needs its address, while its definition prints the
// table through PrintUsage.
int RunHelp(const Args& args);

// The table is built on the first call and the same object is returned from then on, so references
// to its rows stay good until the program exits. Help lists the verbs in the order of the rows.
const std::vector<Verb>& Verbs() {
    static const std::vector<Verb> verbs = {
        {"init",
         {"init [--size WxH] [--mms-client]\tmake a new handset from the default image; WxH is 480x640\n"
          "\t(the default), 240x320, 480x800, 640x480, 320x240 or 800x480; --mms-client installs the MMS\n"
          "\tclient (ArcMsg.exe, MMSTransport.dll, MessageTool.Dll and its store ARCMSG)"},
         RunInit},
        {"boot",
         {"boot\tmake sure the handset exists, show what it is, run its start list (HKLM\\Init:\n"
          "\tthe device host, then what the image lists) and print its debug log"},
         RunBoot},
        {"log", {"log [-f]\tprint the debug log; -f follows it until interrupted"}, RunLog},
        {"time",
         {"time get\tprint the handset's local time as YYYY-MM-DDTHH:MM:SS",
          "time set YYYY-MM-DDTHH:MM:SS\tset the handset's local time for all its programs",
          "time zone [NAME]\tprint the handset's time zone, or set it by its name, such as UTC or\n"
          "\t\"W. Europe Standard Time\" (an unknown name lists the known ones)"},
         RunTime},
        {"data",
         {"data\tprint the data links (cellular, wifi, desktop: on or off) and the\n"
          "\toperator's proxy text (none when there is none)",
          "data KIND on|off\tturn a data link on or off; KIND is cellular, wifi or desktop",
          "data proxy TEXT|none\tset the operator's proxy text (1 to 255 characters), or remove it"},
         RunData},
        {"connmgr",
         {"connmgr\tprint the connection manager's destination networks (\"dest GUID TEXT\") and\n"
          "\ttheir connections (\"conn DEST-GUID TEXT\")",
          "connmgr dest add GUID TEXT\tadd a destination network of the operator",
          "connmgr conn add DEST-GUID TEXT\tadd a connection to a destination network",
          "connmgr remove GUID|TEXT\tremove a destination (with its connections) by its identifier, or\n"
          "\tevery destination and connection of that text"},
         RunConnMgr},
        {"forecast",
         {"forecast\tprint the forecast stand-in's mode and its places as \"CODE TEMP ICON NAME\"",
          "forecast set CODE TEMP ICON\tset a place's current temperature (whole degrees\n"
          "\tFahrenheit) and condition code",
          "forecast mode normal|slow SECONDS|error STATUS|cut|badheader\n"
          "\thow the stand-in answers: at once, SECONDS late, with an HTTP error STATUS, broken\n"
          "\toff half-way, or with a wrong XML declaration"},
         RunForecast},
        {"phone",
         {"phone\tprint the phone's state: operator, status flags, missed calls, voice mails and\n"
          "\tthe SIM toolkit's idle-mode text",
          "phone operator TEXT|none\tset the operator's name, or none",
          "phone status FLAG on|off\tturn a status flag on or off (the flags `handset phone` lists)",
          "phone missed N | voicemail N\tset the missed calls or the waiting voice mails",
          "phone idle-text TEXT|none\tset the SIM toolkit's idle-mode text, or none",
          "phone cell MCC MNC LAC CELL|none\tset the cell the phone is camped on, or none",
          "phone broadcast TEXT\ta cell-broadcast text through the radio layer"},
         RunPhone},
        {"calendar",
         {"calendar list\tprint the appointments with their ids",
          "calendar add START END SUBJECT [--location L] [--weekly N] [--remote]\tadd an appointment;\n"
          "\tSTART and END are YYYY-MM-DDTHH:MM in the handset's time; --weekly N repeats it N weeks,\n"
          "\t--remote marks it as a sync partner's; prints its id",
          "calendar delete ID\tdelete an appointment"},
         RunCalendar},
        {"store",
         {"store add|remove NAME [--provider P]\tadd a message store with its standard folders, or remove "
          "one",
          "store rename OLD NEW\trename a message store",
          "store folder add STORE NAME\tadd a folder; prints its id"},
         RunStore},
        {"mail",
         {"mail deliver STORE FILE.eml... [--body mime|plain|html] [--busy N]\tdeliver messages into the\n"
          "\tstore's Inbox with their MIME source (the default) or their plain or HTML body; the first N\n"
          "\treads of each body answer busy; prints their ids"},
         RunMail},
        {"sms",
         {"sms deliver FROM TEXT [--name N] [--sim SLOT]\ta text message into the SMS store's Inbox\n"
          "\t(kept on the SIM in SLOT); prints its id"},
         RunSms},
        {"sim",
         {"sim\tprint the SIM: its PIN lock, ready (bit 8 of \"Radio Ready State\"), whether its\n"
          "\tdeletions fail, and its slots as \"slot N FROM TEXT\"",
          "sim pin|ready|fail on|off\tturn the PIN lock facility, the radio's ready bit or failing\n"
          "\tdeletions on or off"},
         RunSim},
        {"mms",
         {"mms deliver FROM SUBJECT [--name N]\ta multimedia message into the MMS store's Inbox; prints its "
          "id"},
         RunMms},
        {"msg",
         {"msg read|unread|delete ID\tmark a message read or unread, or delete it",
          "msg move|copy ID FOLDER\tmove or copy a message into a folder (its id or STORE/NAME); copy\n"
          "\tprints the copy's id",
          "msg list [STORE]\tthe messages with their ids, stores, folders, read states and subjects"},
         RunMsg},
        {"batch",
         {"batch FILE\trun the store verbs of FILE (store, mail, msg, sms, mms, calendar; one a line, "
          "\"quotes\"\n"
          "\tfor blanks, # comments) as one commit; the first that fails keeps nothing"},
         RunBatch},
        {"alarm",
         {"alarm N HH:MM on|off\tset alarm N (0 to 2) of the phone's clock, every day at HH:MM"},
         RunAlarm},
        {"power",
         {"power suspend|resume\tsend a power transition (suspend, or back on) to the programs that\n"
          "\task for power notifications; prints how many got it"},
         RunPower},
        {"reg",
         {"reg get KEY [NAME]\tprint the key with its subkeys, or one value, as .reg text",
          "reg set KEY NAME TYPE DATA\tset a value; TYPE is sz, expand_sz, multi_sz, dword or binary",
          "reg delete KEY [NAME]\tdelete the key with its subkeys, or one value",
          "reg import FILE\timport a .reg file",
          "reg export KEY FILE\twrite the key with its subkeys to a .reg file"},
         RunReg},
        {"run",
         {"run PROGRAM [ARGS...]\tstart a program by its CE path (\\Windows\\NAME.exe or NAME.exe)\n"
          "\tand print its process id; it keeps running, its output in run/programs.log"},
         RunRun},
        {"view",
         {"view [--scale N]\tshow the screen in a window, N times its size (default: the\n"
          "\tlargest that fits). The mouse is the touch screen; the arrows, Return\n"
          "\t(action), F1 and F2 (soft keys), F3 (talk), F4 (end), Home and Escape\n"
          "\t(home) are the phone's keys; typed characters are typed"},
         RunView},
        {"screenshot",
         {"screenshot FILE.png\twrite the screen as it is now to an 8-bit RGB PNG; each 5-6-5\n"
          "\tchannel is widened by bit replication (its top bits are the pixel's)"},
         RunScreenshot},
        {"tap", {"tap X Y\ttouch the screen at (X, Y) in pixels and let go"}, RunTap},
        {"drag",
         {"drag X1 Y1 X2 Y2 [MS]\ttouch at (X1, Y1), move along the line to (X2, Y2) over MS\n"
          "\tmilliseconds (default 300), let go"},
         RunDrag},
        {"key",
         {"key NAME\tpress and release a phone key: up, down, left, right, action,\n"
          "\tsoft1, soft2, talk, end, home, back, or a single character"},
         RunKey},
        {"hold",
         {"hold X Y [MS]\ttouch the screen at (X, Y), rest there MS milliseconds (default 1500),\n"
          "\tlet go"},
         RunHold},
        {"type", {"type TEXT\ttype TEXT into the focused window as the input panel types it"}, RunType},
        {"sip",
         {"sip\tprint the input panel as \"on|off LEFT TOP RIGHT BOTTOM CLASS\" (CLASS: the\n"
          "\tinput context of the focused window, default when it has none)",
          "sip show|hide\tshow or hide the input panel"},
         RunSip},
        {"rotate",
         {"rotate [portrait|landscape]\tturn the display (without an argument: the other way) and\n"
          "\tprint the screen's size as WxH"},
         RunRotate},
        {"hwkey",
         {"hwkey CODE\tpress a hardware key (a key code such as 0x5C) through the keyboard\n"
          "\tdriver KBD1:; prints \"hook\" when a program's key hook took it, \"window\"\n"
          "\twhen it went to the foreground window"},
         RunHwKey},
        {"ps",
         {"ps\tlist the processes as \"process PID PROGRAM\", each followed by its\n"
          "\ttop-level windows as \"window PID \"CLASS\" \"TITLE\"\""},
         RunPs},
        {"starts",
         {"starts\tprint every program a process of the handset started, in order, as\n"
          "\t\"PROGRAM<TAB>COMMAND LINE<TAB>STARTED BY<TAB>PID\""},
         RunStarts},
        {"stop",
         {"stop\tpost WM_CLOSE to every window, end what is left after 3 s, and print\n"
          "\t\"closed PID PROGRAM\" or \"terminated PID PROGRAM\" for each process"},
         RunStop},
        {"animation",
         {"animation startup|shutdown [--no-owner] [--stop MS]\tplay the start-up or shut-down\n"
          "\tanimation as the boot sequence does: with an owner window of the tool's (or none, so\n"
          "\tthat the library shows its own), the stop event set MS milliseconds after the call;\n"
          "\tprints \"done after N ms\" when the done event came"},
         RunAnimation},
        {"services",
         {"services\tlist the device host's drivers and services as \"NAME DEVICE HOST STATE\"\n"
          "\t(STATE running or failed)"},
         RunServices},
        {"service",
         {"service start|stop NAME\tstart a driver or service by its registry key name (its Init\n"
          "\truns), or stop one (Deinit, and its library unloads)"},
         RunService},
        {"event", {"event set NAME\tset a named event of the handset (an error when none exists)"}, RunEvent},
        {"gps",
         {"gps\tprint the GPS as programs read it: the driver's state (service, device,\n"
          "\tgpsd), the fix, the satellites in view (PRN:ELEVATION:AZIMUTH:SNR) and the feed",
          "gps fix LAT LON [ALT]\ta fix from now on, one epoch a second (2D without ALT)",
          "gps nofix [ELEV,...]\tno fix from now on; satellites in view at these elevations",
          "gps replay FILE [--loop]\tNMEA 0183 from FILE, paced by its own times",
          "gps service on|off\tturn the GPS intermediate driver's service on or off",
          "gps request supl|umts TYPE [--requestor T] [--client T] [--coding gsm|ucs2|cp|N]\n"
          "\t[--ext DIGITS]\tsend the network's privacy request of notification TYPE to GPS0:\n"
          "\t(--coding: GSM 03.38 septets, UCS2 after FE FF, code-page bytes; --ext: the\n"
          "\tcontrol plane's client address); prints the request's id",
          "gps request --raw FILE\tsend the 692 bytes of FILE as they stand; prints the id",
          "gps answers\tprint the answers GPS0: got: TIME RESP EVENT TYPE, then ok when the\n"
          "\tanswer echoes its request's 688 bytes, else differs",
          "gps selftest pass|fail [--after MS] [--no-event]\tthe self-test's result from now on; its\n"
          "\tevent is set MS after each start (default 2000), or never",
          "gps selftest refuse\topening GPS0: fails from now on (until pass or fail)",
          "gps calls\tprint every code GPS0: received, in order, with the calling program"},
         RunGps},
        {"bubbles",
         {"bubbles\tlist the notification bubbles shown: ID CLASS TITLE BODY BUTTONS"},
         RunBubbles},
        {"bubble", {"bubble press ID COMMAND\ttap the button of COMMAND on bubble ID"}, RunBubble},
        {"geo",
         {"geo\tprint the location kit's state: the consent it reads, the serving cell, its\n"
          "\tproviders' statuses, the fixed replies and the location server's mode",
          "geo cell MCC MNC LAC CELL LAT LON [ACC]\tadd (or move) a cell in the server's cell\n"
          "\ttable, at LAT LON degrees with ACC metres (1000 by default)",
          "geo status PROVIDER N|auto\tthe status the provider gps or network answers: 0, 4, 5,\n"
          "\t6, 10, or auto (found by the kit)",
          "geo reply CODE FILE|none\tanswer the kit's request code CODE with the bytes of FILE\n"
          "\tas they stand, or no longer",
          "geo server normal|slow SECONDS|error STATUS|cut|down\thow the location server answers"},
         RunGeo},
        {"sound",
         {"sound plays\tprint every sound played to its end or stopped, as \"FILE PROCESS LEVEL\n"
          "\tSTART END FRAMES PEAK\" (level 0 to 15, start and end in the handset's ticks, frames of\n"
          "\tthe sound that were played, peak 0 to 1)",
          "sound files\tprint the first ring line's sound files as \"PATH<TAB>NAME\", the list\n"
          "\tthe phone offers (\\Windows\\Rings, then \\My Documents\\My Ringtones, by name)"},
         RunSound},
        {"help", {"help\tthis text (also --help)"}, RunHelp},
    };
    return verbs;
}

// Prints one form, line by line, in two columns. For "log [-f]<TAB>print the debug log" the usage
// is padded to 32 characters, so with two blanks before it and one after, the description starts
// after 35 characters. A longer usage is not cut; it pushes its description to the right.
void PrintForm(FILE* out, const char* form) {
    std::string text(form);
    size_t start = 0;
    // The comparison admits start == size, so an empty form, or one that ends in a newline, still
    // prints a last blank line. substr accepts that position and yields an empty string. The loop
    // is left by the break once no newline remains.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only the first tab divides the line. A continuation line has it at position 0, which
        // gives an empty usage, and a further tab stays in the description. A line without a tab
        // is all usage, as in the first line of "forecast mode".
        size_t tab = line.find('\t');
        std::string usage = tab == std::string::npos ? line : line.substr(0, tab);
        std::string what = tab == std::string::npos ? "" : line.substr(tab + 1);
        std::fprintf(out, "  %-32s %s\n", usage.c_str(), what.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// The stream is the caller's choice: help that was asked for goes to stdout, while help after a
// mistake goes to stderr and stays out of piped output.
void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: handset [--root DIR] VERB [ARGUMENTS]\n\n");
    for (const Verb& verb : Verbs()) {
        for (const char* form : verb.forms) PrintForm(out, form);
    }
    // The directory shown is the built-in default, not the one that --root or the environment has
    // chosen for this run.
    std::fprintf(out,
                 "\nThe handset is the one at --root DIR, else at $HANDSET_ROOT, else the default handset\n"
                 "(%s).\n",
                 hs::DefaultRootDir().c_str());
}

// Runs for the verb "help"; the option --help is answered in main and never gets here. An extra
// argument is refused with help's own form and status 2, rather than ignored.
int RunHelp(const Args& args) {
    if (!args.empty()) return UsageError("help", "unexpected argument \"" + args[0] + "\"");
    PrintUsage(stdout);
    return 0;
}

// For mistakes made before a known verb is reached, so it prints the whole table where UsageError
// prints the forms of one verb. Both give status 2.
int TopUsageError(const std::string& message) {
    std::fprintf(stderr, "handset: %s\n", message.c_str());
    PrintUsage(stderr);
    return 2;
}

// The verbs that main runs without asking for an existing handset: init and boot may have to make
// it, and help needs none. A new verb gets the check unless it is named here.
bool MakesHandset(const std::string& verb) {
    return verb == "init" || verb == "boot" || verb == "help";
}

// Every platform call of this process then works on that handset.
std::string SelectHandset(std::string root) {
    // An empty root means that no --root was given. Then a HANDSET_ROOT that is set and not empty
    // is used, else the default directory; a variable set to the empty string counts as not set.
    if (root.empty()) {
        const char* env = std::getenv("HANDSET_ROOT");
        root = env && *env ? env : hs::DefaultRootDir();
    }
    std::error_code ec;
    // The error_code form does not throw; if the current directory cannot be found, the path is
    // used as it was given. Normalising works on the text alone, so the directory need not exist
    // and symbolic links are not followed. From /home/u, "../a/./b/" becomes /home/u/../a/./b/,
    // then /home/a/b/, and the loop below drops the last slash. The size test in that loop keeps
    // "/" itself whole.
    std::filesystem::path path = std::filesystem::absolute(root, ec);
    std::string normal = (ec ? std::filesystem::path(root) : path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    // The 1 overwrites an older value, so --root wins over the environment for whatever reads the
    // variable later. Being absolute, the path also keeps its meaning if the current directory
    // changes.
    setenv("HANDSET_ROOT", normal.c_str(), 1);
    return normal;
}
}  // namespace

// Returns the status so that a verb can end with "return UsageError(...)". The verb must be
// spelled as in the table: for another name the loop finds no row, and only the message and the
// word "usage:" are printed.
int UsageError(const std::string& verb, const std::string& message) {
    std::fprintf(stderr, "handset: %s: %s\nusage:\n", verb.c_str(), message.c_str());
    for (const Verb& v : Verbs()) {
        if (verb != v.name) continue;
        for (const char* form : v.forms) PrintForm(stderr, form);
    }
    return 2;
}

// For a command that was well formed but did not succeed: status 1 instead of 2, and no usage
// text, so a script can tell the two apart.
int Failure(const std::string& verb, const std::string& message) {
    std::fprintf(stderr, "handset: %s: %s\n", verb.c_str(), message.c_str());
    return 1;
}

// Accepts text only if strtod used it up to the last character and the number lies in min to max,
// both included. The value is written even when the result is false: "1.5x" stores 1.5 and then
// fails, because the parse stopped at the x. Callers must look at the result first.
bool ParseNumber(const std::string& text, double min, double max, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, since strtod then stops at the start, which is also the end,
    // and gives 0. NaN fails both comparisons and so is refused. Leading blanks pass, as strtod
    // skips them.
    return !text.empty() && end == text.c_str() + text.size() && *value >= min && *value <= max;
}

// Stricter than ParseNumber: from_chars takes neither leading blanks nor a plus sign, and the
// value is left untouched on failure. With the range 0 to 255, "255" is stored, while "256", " 7"
// and "7a" are refused. The bounds must themselves fit an int, because the cast at the end relies
// on them.
bool ParseInteger(const std::string& text, long long min, long long max, int* value) {
    long long number = 0;
    // Parsed as long long so that a number too big for an int is still compared with the range
    // instead of being cut to fit; one too big even for long long comes back as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < min ||
        number > max) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

}  // namespace handset_tool

// Reads the options that stand before the verb, fixes the handset, then hands everything after the
// verb to its function. The status is 0 for --help, 2 for a mistake found here, and otherwise what
// the verb returns.
int main(int argc, char** argv) {
    using namespace handset_tool;
    Args args(argv + 1, argv + argc);
    std::string root;
    size_t at = 0;
    // Stops at the first argument that is not an option, so later dashes belong to the verb. In
    // "--root /tmp/h log -f", the first pass takes two arguments, "log" ends the loop at index 2,
    // and "-f" is passed on to RunLog. A lone "-" is too short for an option and is looked up as a
    // verb.
    for (; at < args.size() && args[at].size() > 1 && args[at][0] == '-'; ++at) {
        const std::string& option = args[at];
        // Answered on the spot, before a handset is selected, so help works where there is none.
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // The next argument is the directory whatever it looks like: "--root --help" selects a
        // directory named "--help". When --root is given twice, the last one counts.
        if (option == "--root" && at + 1 < args.size()) {
            // Steps onto the value; the loop's own increment then steps past it. The reference
            // option still names "--root", as it is bound to the element and not to the index.
            root = args[++at];
        } else if (option.rfind("--root=", 0) == 0) {
            // 7 is the length of "--root=". Searching backwards from position 0 can match only
            // there, which makes rfind a prefix test.
            root = option.substr(7);
        } else if (option == "--root") {
            return TopUsageError("--root needs a directory");
        } else {
            return TopUsageError("unknown option \"" + option + "\"");
        }
        // Catches "--root=" and an empty argument, such as an unset shell variable in quotes. Let
        // through, an empty root would look to SelectHandset like no option at all, and the verb
        // would act on the environment's or the default handset.
        if (root.empty()) return TopUsageError("--root needs a directory");
    }
    if (at == args.size()) return TopUsageError("no verb given");
    // Has to come before the existence check and the verb, neither of which is given the
    // directory.
    SelectHandset(root);

    const std::string& name = args[at];
    // The test above ensured that a verb stands at this index, so one past it is at most the end,
    // and a verb without arguments gets an empty list.
    Args rest(args.begin() + static_cast<long>(at) + 1, args.end());
    for (const Verb& verb : Verbs()) {
        if (name != verb.name) continue;
        // Only these make a handset: a mistyped directory must not become a new phone.
        if (!MakesHandset(name)) hs::RequireExistingHandset(name);
        return verb.run(rest);
    }
    // The existence check sits inside the match, so a misspelled verb is reported as such even
    // when the directory is wrong too.
    return TopUsageError("unknown verb \"" + name + "\"");
}
