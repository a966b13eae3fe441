/*
 * Generates a random but repeatable skin document as one string, for the benchmark to write to
 * files and parse. GenerateSkin makes a new SkinWriter for each call, so nothing carries over
 * between skins. Write adds scenes until the target size is nearly reached, each scene adds
 * controls, and a control may add items or text. All of them append to the same output string and
 * draw from the same random engine, so adding, removing or moving a draw changes everything
 * generated after it.
 */
#include "skin_generator.h"

#include <random>

namespace xmlbench {

namespace {

const char* const kControls[] = {"Button", "Static", "Edit", "ProgressBar", "Slider", "CheckBox", "Image"};
const char* const kAligns[] = {"left", "center", "right"};
const char* const kWords[] = {"Ringtone", "Volume", "Weather", "Alarm",  "Vibrate",  "Display",  "Network",
                              "Profile",  "Silent", "Normal",  "Update", "Location", "Settings", "Done"};

class SkinWriter {
public:
    explicit SkinWriter(unsigned seed) : m_random(seed) {}

    std::string Write(size_t targetBytes) {
        m_out = "<?xml version=\"1.0\"?>\r\n";
        m_out +=
            "<!-- generated skin -->\r\n<Skin name=\"Default\" version=\"2\" width=\"480\" "
            "height=\"640\">\r\n";
        // The 16 bytes leave room for the closing tag. The header takes 108 bytes, so a target of
        // 124 or less gives a skin without scenes.
        for (int scene = 1; m_out.size() + 16 < targetBytes; ++scene) WriteScene(scene, targetBytes);
        m_out += "</Skin>\r\n";
        return m_out;
    }

private:
    // Both ends are included, which is why callers pass the array size minus one. The standard
    // does not fix the distribution's algorithm, so a seed repeats its skin within one toolchain
    // but not necessarily across several.
    int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    const char* Word() { return kWords[Number(0, std::size(kWords) - 1)]; }

    void Attribute(const char* name, const std::string& value) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        m_out += value;
        m_out += '"';
    }
    // The right and bottom edges are the left and top plus a drawn size, so they never precede
    // them. The extremes, 400 + 80 and 600 + 40, just reach the skin's 480 by 640.
    std::string Rect() {
        int x = Number(0, 400), y = Number(0, 600);
        return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x + Number(10, 80)) + "," +
               std::to_string(y + Number(10, 40));
    }
    std::string Color() {
        return std::to_string(Number(0, 255)) + "," + std::to_string(Number(0, 255)) + "," +
               std::to_string(Number(0, 255));
    }

    void WriteScene(int scene, size_t targetBytes) {
        if (scene % 3 == 0) m_out += "    <!-- scene " + std::to_string(scene) + " -->\r\n";
        m_out += "    <Scene";
        Attribute("id", std::to_string(scene));
        Attribute("name", std::string(Word()) + "Scene");
        Attribute("rect", "0,0,480,640");
        Attribute("bkcolor", Color());
        Attribute("background", "\\Windows\\Skins\\bg" + std::to_string(Number(1, 9)) + ".png");
        m_out += ">\r\n";
        int controls = Number(8, 24);
        // The first control is written whatever the size, so no scene is empty; later ones stop
        // once the target is reached. Ids stay unique because a scene has at most 24 controls:
        // scene 3 uses 300 to 323.
        for (int i = 0; i < controls && (i == 0 || m_out.size() < targetBytes); ++i)
            WriteControl(scene * 100 + i);
        m_out += "    </Scene>\r\n";
    }

    void WriteControl(int id) {
        const char* control = kControls[Number(0, std::size(kControls) - 1)];
        m_out += "        <";
        m_out += control;
        Attribute("id", std::to_string(id));
        Attribute("rect", Rect());
        Attribute("color", Color());
        Attribute("font", "Tahoma");
        Attribute("fontsize", std::to_string(Number(10, 28)));
        Attribute("align", kAligns[Number(0, 2)]);
        Attribute("image",
                  std::string("\\Windows\\Skins\\") + control + std::to_string(Number(1, 40)) + ".png");
        // Two optional attributes, present in about a half and a third of the controls, vary the
        // count from seven to nine.
        if (Number(0, 1)) Attribute("pressimage", std::string("\\Windows\\Skins\\") + Word() + "_p.png");
        if (Number(0, 2) == 0) Attribute("tooltip", std::string(Word()) + " " + Word() + " " + Word());
        // Draws 2 and 3 both reach the default, so about half of the controls hold items, a
        // quarter are empty and a quarter hold text.
        switch (Number(0, 3)) {
            case 0:
                m_out += " />\r\n";
                break;
            case 1:
                m_out += ">";
                m_out += std::string(Word()) + " " + Word();
                m_out += "</";
                m_out += control;
                m_out += ">\r\n";
                break;
            default: {
                m_out += ">\r\n";
                int items = Number(1, 5);
                for (int i = 0; i < items; ++i) {
                    m_out += "            <Item";
                    Attribute("value", std::to_string(Number(0, 1000)));
                    Attribute("label", Word());
                    Attribute("icon",
                              std::string("\\Windows\\Skins\\i") + std::to_string(Number(0, 99)) + ".png");
                    m_out += " />\r\n";
                }
                m_out += "        </";
                m_out += control;
                m_out += ">\r\n";
            }
        }
    }

    std::mt19937 m_random;
    std::string m_out;
};

}  // namespace

std::string GenerateSkin(size_t targetBytes, unsigned seed) {
    return SkinWriter(seed).Write(targetBytes);
}

}  // namespace xmlbench
