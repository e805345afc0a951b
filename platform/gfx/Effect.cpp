// GLSL effects: the file's sections, techniques, passes and parameters, compiled on the context thread.
#include "platform/gfx/Effect.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/gfx/DeviceGfx.h"
#include "platform/gfx/GlInternal.h"

namespace plat::gfx {

namespace {

// The two sampler types carry a texture unit and no float values; all the others are stored as
// floats.
enum class ParamType { Float, Vec2, Vec3, Vec4, Mat3, Mat4, Bool, Int, Sampler2D, SamplerCube };

// A block of GLSL under an @common, @vertex or @fragment header. The value of firstLine feeds
// #line, so compiler messages name file lines.
struct Section {
    std::string name;
    std::string code;
    int firstLine = 0; // file line of the first code line
};

// One render state set by a pass header's key=value pair; it is applied at BeginPass.
struct PassState {
    std::uint32_t state;
    std::uint32_t value;
};

// Indexed by the SAMP_* numbers; the whole array is handed to the device when the texture unit is
// bound.
struct SamplerSetup {
    std::uint32_t states[SAMP_COUNT]{};
};

// A uniform found in the effect text. A handle is a pointer to one of these. A value of unit of 0
// or more marks a texture parameter, which holds a texture instead of values.
struct Param {
    std::string name;
    ParamType type;
    unsigned count = 1;
    // Holds floatsOf(type) * count floats: for example, 48 for mat4 world[3]. Bool and int are
    // kept as floats too.
    std::vector<float> values;
    BaseTexture* texture = nullptr;
    int unit = -1;
    SamplerSetup sampler;
    std::uint64_t version = 1; // counts the changes, so a pass sends only what changed
};

// One draw pass. Here vertex and fragment name stages that parse has checked exist, and line is
// the header line used in link messages.
struct Pass {
    std::string name;
    std::string vertex, fragment;
    std::vector<PassState> states;
    int line = 0;
    // Context-thread state.
    EffectProgramBinding binding;
    std::vector<int> locations; // per parameter
    std::vector<std::uint64_t> sent; // per parameter: the version the program holds
    bool compiled = false;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

// The floats one element of a type takes. It is 0 for samplers, so their value vector stays empty
// and SetVector hands over nothing.
unsigned floatsOf(ParamType t) {
    switch (t) {
    case ParamType::Float:
    case ParamType::Bool:
    case ParamType::Int:
        return 1;
    case ParamType::Vec2:
        return 2;
    case ParamType::Vec3:
        return 3;
    case ParamType::Vec4:
        return 4;
    case ParamType::Mat3:
        return 9;
    case ParamType::Mat4:
        return 16;
    default:
        return 0;
    }
}

// The match is case-sensitive, as GLSL type names are.
bool parseType(const std::string& s, ParamType& t) {
    static const std::map<std::string, ParamType> types = {
        {"float", ParamType::Float},         {"vec2", ParamType::Vec2},
        {"vec3", ParamType::Vec3},           {"vec4", ParamType::Vec4},
        {"mat3", ParamType::Mat3},           {"mat4", ParamType::Mat4},
        {"bool", ParamType::Bool},           {"int", ParamType::Int},
        {"sampler2D", ParamType::Sampler2D}, {"samplerCube", ParamType::SamplerCube}};
    auto it = types.find(s);
    if (it == types.end()) return false;
    t = it->second;
    return true;
}

std::string lowerOf(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Values of pass states and sampler settings, by name or number.
bool parseValue(const std::string& text, std::uint32_t& out) {
    // Keys are lowercase and are matched after lowerOf, so "SrcAlpha" and "srcalpha" are the same.
    static const std::map<std::string, std::uint32_t> names = {{"true", 1},
                                                               {"false", 0},
                                                               {"none", CULL_NONE},
                                                               {"cw", CULL_CW},
                                                               {"ccw", CULL_CCW},
                                                               {"point", FILL_POINT},
                                                               {"wireframe", FILL_WIREFRAME},
                                                               {"solid", FILL_SOLID},
                                                               {"zero", BLEND_ZERO},
                                                               {"one", BLEND_ONE},
                                                               {"srccolor", BLEND_SRCCOLOR},
                                                               {"invsrccolor", BLEND_INVSRCCOLOR},
                                                               {"srcalpha", BLEND_SRCALPHA},
                                                               {"invsrcalpha", BLEND_INVSRCALPHA},
                                                               {"destalpha", BLEND_DESTALPHA},
                                                               {"invdestalpha", BLEND_INVDESTALPHA},
                                                               {"destcolor", BLEND_DESTCOLOR},
                                                               {"invdestcolor", BLEND_INVDESTCOLOR},
                                                               {"never", CMP_NEVER},
                                                               {"less", CMP_LESS},
                                                               {"equal", CMP_EQUAL},
                                                               {"lessequal", CMP_LESSEQUAL},
                                                               {"greater", CMP_GREATER},
                                                               {"notequal", CMP_NOTEQUAL},
                                                               {"greaterequal", CMP_GREATEREQUAL},
                                                               {"always", CMP_ALWAYS},
                                                               {"add", BLENDOP_ADD},
                                                               {"subtract", BLENDOP_SUBTRACT},
                                                               {"revsubtract", BLENDOP_REVSUBTRACT},
                                                               {"min", BLENDOP_MIN},
                                                               {"max", BLENDOP_MAX},
                                                               {"wrap", TADDRESS_WRAP},
                                                               {"mirror", TADDRESS_MIRROR},
                                                               {"clamp", TADDRESS_CLAMP},
                                                               {"border", TADDRESS_BORDER},
                                                               {"linear", TEXF_LINEAR},
                                                               {"anisotropic", TEXF_ANISOTROPIC}};
    const std::string l = lowerOf(text);
    if (l == "point") {
        out = 1; // FILL_POINT and TEXF_POINT share the number
        return true;
    }
    auto it = names.find(l);
    if (it != names.end()) {
        out = it->second;
        return true;
    }
    // Numbers must fit the state's 32 bits: a larger one is refused, not cut.
    if (text.empty() || text[0] == '-' || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x hex and leading-0 octal. For example, "0x10" gives 16, "12abc" is
    // refused because end stops at 'a', and "4294967296" is refused as above 32 bits.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (end == text.c_str() || *end || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    out = std::uint32_t(v);
    return true;
}

// The values each sampler setting may take; anything else would reach GL as a wrong enum.
bool samplerValueValid(std::uint32_t state, std::uint32_t v) {
    // The checks rely on each enum family lying in one contiguous range. The mip filter accepts
    // anything up to TEXF_LINEAR, zero included. Any state outside the six settings is refused.
    switch (state) {
    case SAMP_ADDRESSU:
    case SAMP_ADDRESSV:
    case SAMP_ADDRESSW:
        return v >= TADDRESS_WRAP && v <= TADDRESS_BORDER;
    case SAMP_MAGFILTER:
    case SAMP_MINFILTER:
        return v >= TEXF_POINT && v <= TEXF_ANISOTROPIC;
    case SAMP_MIPFILTER:
        return v <= TEXF_LINEAR;
    default:
        return false;
    }
}

// Only these render states may appear in a pass header, and their names are case-insensitive.
bool parseRenderStateName(const std::string& name, std::uint32_t& state) {
    static const std::map<std::string, std::uint32_t> states = {
        {"zenable", RS_ZENABLE},
        {"fillmode", RS_FILLMODE},
        {"zwriteenable", RS_ZWRITEENABLE},
        {"alphatestenable", RS_ALPHATESTENABLE},
        {"srcblend", RS_SRCBLEND},
        {"destblend", RS_DESTBLEND},
        {"cullmode", RS_CULLMODE},
        {"zfunc", RS_ZFUNC},
        {"alpharef", RS_ALPHAREF},
        {"alphafunc", RS_ALPHAFUNC},
        {"alphablendenable", RS_ALPHABLENDENABLE},
        {"colorwriteenable", RS_COLORWRITEENABLE},
        {"blendop", RS_BLENDOP},
        {"depthbias", RS_DEPTHBIAS},
        {"slopescaledepthbias", RS_SLOPESCALEDEPTHBIAS}};
    auto it = states.find(lowerOf(name));
    if (it == states.end()) return false;
    state = it->second;
    return true;
}

bool parseSamplerStateName(const std::string& name, std::uint32_t& state) {
    static const std::map<std::string, std::uint32_t> states = {
        {"addressu", SAMP_ADDRESSU},   {"addressv", SAMP_ADDRESSV},   {"addressw", SAMP_ADDRESSW},
        {"magfilter", SAMP_MAGFILTER}, {"minfilter", SAMP_MINFILTER}, {"mipfilter", SAMP_MIPFILTER}};
    auto it = states.find(lowerOf(name));
    if (it == states.end()) return false;
    state = it->second;
    return true;
}

// "word key=value key=value" split at blanks.
std::vector<std::string> words(const std::string& line) {
    // Splits at any run of whitespace, so extra blanks between words are harmless; no quoting is
    // understood.
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// The #define renames the effect's own main to fxEffectMain, so that the epilogue's main can call
// it and then run the fixed-pipeline steps. The #version line must come first in the source.
const char* kVertexPrelude = "#version 450 core\n#define main fxEffectMain\n";
// Each bit of fxClipMask enables one of six planes. For example, mask 5 clips against planes 0 and
// 2, while disabled planes get distance 1.0 and never clip.
const char* kVertexEpilogue =
    "\n#undef main\n"
    "out float gl_ClipDistance[6];\n"
    "uniform vec4 fxClipPlanes[6];\n"
    "uniform int fxClipMask;\n"
    "void main() {\n"
    "    fxEffectMain();\n"
    "    for (int i = 0; i < 6; ++i)\n"
    "        gl_ClipDistance[i] = ((fxClipMask >> i) & 1) != 0 ? dot(gl_Position, fxClipPlanes[i]) : 1.0;\n"
    "}\n";
// The effect's main writes fragColor at location 0. The epilogue below then rounds alpha to
// 0..255, so 0.5 becomes floor(127.5+0.5) = 128; with function 5 and reference 127 that fragment
// passes.
const char* kFragmentPrelude =
    "#version 450 core\nlayout(location = 0) out vec4 fragColor;\n#define main fxEffectMain\n";
// Alpha test as the reference compare of the fixed pipeline: alpha in 0..255 against the reference.
const char* kFragmentEpilogue = "\n#undef main\n"
                                "uniform int fxAlphaTest;\n"
                                "uniform int fxAlphaRef;\n"
                                "uniform int fxAlphaFunc;\n"
                                "void main() {\n"
                                "    fxEffectMain();\n"
                                "    if (fxAlphaTest != 0) {\n"
                                "        int a = int(floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5));\n"
                                "        bool pass = true;\n"
                                "        switch (fxAlphaFunc) {\n"
                                "        case 1: pass = false; break;\n"
                                "        case 2: pass = a < fxAlphaRef; break;\n"
                                "        case 3: pass = a == fxAlphaRef; break;\n"
                                "        case 4: pass = a <= fxAlphaRef; break;\n"
                                "        case 5: pass = a > fxAlphaRef; break;\n"
                                "        case 6: pass = a != fxAlphaRef; break;\n"
                                "        case 7: pass = a >= fxAlphaRef; break;\n"
                                "        default: pass = true; break;\n"
                                "        }\n"
                                "        if (!pass) discard;\n"
                                "    }\n"
                                "}\n";

// The first line number in a compiler message ("0:12(5): error" or "0(12) : error").
int messageLine(const std::string& message) {
    // Skips to the first digit (the source index), steps past it, then reads the number after ':'
    // or '('. For example, "0:12(5): error" and "0(12) : error" both give 12; a message without
    // either form gives 0.
    const char* s = message.c_str();
    while (*s && !std::isdigit(static_cast<unsigned char>(*s)))
        ++s;
    while (std::isdigit(static_cast<unsigned char>(*s)))
        ++s;
    if (*s != ':' && *s != '(') return 0;
    return std::atoi(s + 1);
}

// "uniform TYPE NAME;" or "uniform TYPE NAME[N];" at the start of a line.
bool parseUniformLine(const std::string& line, std::string& type, std::string& name, unsigned& count,
                      bool& sized) {
    // For example, "uniform vec4 tint[3];" gives type vec4, name tint, count 3 and sized true.
    // Lines with an initializer, a layout prefix or a block brace do not match and are left to the
    // compiler alone.
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word != "uniform") return false;
    if (!(in >> type)) return false;
    std::string rest;
    std::getline(in, rest);
    std::size_t i = rest.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    std::size_t j = i;
    while (j < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[j])) || rest[j] == '_'))
        ++j;
    if (j == i) return false;
    name = rest.substr(i, j - i);
    j = rest.find_first_not_of(" \t", j);
    if (j == std::string::npos) return false;
    sized = false;
    count = 1;
    if (rest[j] == '[') {
        char* end = nullptr;
        const unsigned long n = std::strtoul(rest.c_str() + j + 1, &end, 10);
        if (end == rest.c_str() + j + 1 || *end != ']') return false;
        // The size is capped so that an overflowing number cannot wrap to a small one.
        // collectParams then rejects anything above 256 or equal to 0.
        count = unsigned(std::min(n, 100000ul));
        sized = true;
        j = rest.find_first_not_of(" \t", std::size_t(end - rest.c_str()) + 1);
        if (j == std::string::npos) return false;
    }
    return rest[j] == ';';
}

} // namespace

// Shared by the parse, compile and draw paths. parse fills the sections, techniques and params;
// compileAll fills each pass's GL state; Begin, BeginPass, End and the setters work on what those
// left behind.
struct Effect::Impl {
    Device* device = nullptr;
    std::string path;
    Section common;
    std::map<std::string, Section> vertexStages, fragmentStages;
    std::vector<Technique> techniques;
    std::vector<std::unique_ptr<Param>> params; // stable addresses: handles point at them
    std::unordered_map<std::string, Param*> paramByName;
    std::unordered_map<std::string, int> paramLine; // where each was first declared, for messages
    // The next free texture unit, handed out in the order parameters are collected.
    int textureUnits = 0;
    // Guards the values, version and texture of each parameter between the setters and sendParams
    // on the context thread.
    std::mutex paramMutex;
    const Technique* current = nullptr;
    bool compileTried = false;
    bool failed = false;
    bool failureLogged = false;
    bool begun = false;
    // Index of the open pass, or -1 when none is open.
    int passOpen = -1;
    // The value each render state had before the first pass of this Begin changed it. End restores
    // them in reverse order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> savedStates;
    // The GL epoch recorded when compilation started; each program is handed to gl::deleteName
    // with it.
    std::uint64_t epoch = 0;

    ~Impl() {
        // These releases drop the references that SetTexture took.
        for (auto& p : params)
            if (p->texture) p->texture->Release();
        for (auto& t : techniques)
            for (auto& p : t.passes)
                gl::deleteName(gl::NameKind::Program, p.binding.program, epoch);
    }

    bool parse(const std::string& text, std::string& errors);
    bool collectParams(const Section& s, std::string& errors);
    bool compileAll(std::string& errors);
    bool compilePass(Pass& pass, std::string& errors);
    unsigned compileStage(GLenum kind, const Section& stage, std::string& errors);
    // Searching the list means that a pointer from another effect, or null, gives null instead of
    // being dereferenced.
    Param* param(EffectHandle h) const {
        for (const auto& p : params)
            if (p.get() == h) return p.get();
        return nullptr;
    }
    void sendParams(Pass& pass);
    bool readyForDraw();
};

// Reads uniform lines from one section, keeping n on the file line for messages, and stops at the
// first error. parse calls this for common, then for vertex stages and then fragment stages in
// name order; that order fixes each parameter's index and texture unit.
bool Effect::Impl::collectParams(const Section& s, std::string& errors) {
    std::istringstream in(s.code);
    std::string line;
    int n = s.firstLine;
    for (; std::getline(in, line); ++n) {
        std::string typeName, name;
        unsigned count = 1;
        bool sized = false;
        if (!parseUniformLine(line, typeName, name, count, sized)) continue;
        ParamType t;
        if (!parseType(typeName, t)) {
            errors += path + "(" + std::to_string(n) + "): uniform of unsupported type '" + typeName + "'\n";
            return false;
        }
        // The fx prefix belongs to the epilogues' own uniforms, which must not clash with a
        // parameter.
        if (name.rfind("fx", 0) == 0) {
            errors += path + "(" + std::to_string(n) + "): the name '" + name + "' is reserved\n";
            return false;
        }
        if (count == 0 || count > 256) {
            errors += path + "(" + std::to_string(n) + "): bad array size of '" + name + "'\n";
            return false;
        }
        // The same uniform in two stages is one parameter, so both must declare it alike.
        if (auto known = paramByName.find(name); known != paramByName.end()) {
            if (known->second->type != t || known->second->count != count) {
                errors += path + "(" + std::to_string(n) + "): uniform '" + name +
                          "' is declared differently at line " + std::to_string(paramLine[name]) + "\n";
                return false;
            }
            continue;
        }
        auto p = std::make_unique<Param>();
        p->name = name;
        p->type = t;
        p->count = count;
        // Values start at zero; sampler parameters get an empty vector.
        p->values.assign(std::size_t(floatsOf(t)) * count, 0.0f);
        if (t == ParamType::Sampler2D || t == ParamType::SamplerCube) {
            if (textureUnits >= int(kMaxSamplers)) {
                errors += path + "(" + std::to_string(n) + "): too many textures\n";
                return false;
            }
            p->unit = textureUnits++;
            // Every texture starts with wrap addressing and linear filtering; @sampler lines may
            // override these later.
            p->sampler.states[SAMP_ADDRESSU] = p->sampler.states[SAMP_ADDRESSV] =
                p->sampler.states[SAMP_ADDRESSW] = TADDRESS_WRAP;
            p->sampler.states[SAMP_MAGFILTER] = p->sampler.states[SAMP_MINFILTER] = TEXF_LINEAR;
            p->sampler.states[SAMP_MIPFILTER] = TEXF_LINEAR;
        }
        paramByName.emplace(name, p.get());
        paramLine.emplace(name, n);
        params.push_back(std::move(p));
    }
    return true;
}

// Works line by line. A line whose first non-blank character is '@' opens a section, and other
// lines go to the current one. Before any section, and after a technique, pass or sampler header,
// only blank lines and // comments are allowed. Stage names and sampler targets are checked only
// after the whole text is read, so each may be defined later.
bool Effect::Impl::parse(const std::string& text, std::string& errors) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    Section* section = nullptr;
    std::vector<std::pair<int, std::vector<std::string>>> samplerLines;
    std::set<std::string> techniqueNames;
    auto fail = [&](int at, const std::string& what) {
        errors += path + "(" + std::to_string(at) + "): " + what + "\n";
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        // Dropping the carriage return makes files with CRLF line ends parse the same as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '@') {
            if (section)
                section->code += line + "\n";
            else if (first != std::string::npos && line.compare(first, 2, "//") != 0)
                return fail(n, "text outside any section");
            continue;
        }
        const auto w = words(line.substr(first + 1));
        const std::string kind = w.empty() ? "" : w[0];
        if (kind == "common") {
            section = &common;
            // The code starts on the line after the header, so firstLine is n + 1.
            common.firstLine = n + 1;
        } else if (kind == "vertex" || kind == "fragment") {
            if (w.size() != 2) return fail(n, "a stage needs one name");
            auto& stages = kind == "vertex" ? vertexStages : fragmentStages;
            if (stages.count(w[1])) return fail(n, "stage '" + w[1] + "' defined twice");
            section = &stages[w[1]];
            section->name = w[1];
            section->firstLine = n + 1;
        } else if (kind == "technique") {
            if (w.size() != 2) return fail(n, "a technique needs one name");
            if (!techniqueNames.insert(w[1]).second) return fail(n, "technique '" + w[1] + "' defined twice");
            techniques.push_back({w[1], {}});
            section = nullptr;
        } else if (kind == "pass") {
            if (techniques.empty()) return fail(n, "a pass outside a technique");
            if (w.size() < 2) return fail(n, "a pass needs a name");
            Pass p;
            p.name = w[1];
            p.line = n;
            // Keys vertex and fragment name the stages; any other key is a render state. For
            // example, "@pass p0 vertex=vs fragment=fs cullmode=none zenable=true" stores
            // {RS_CULLMODE, CULL_NONE} and {RS_ZENABLE, 1}.
            for (std::size_t i = 2; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos) return fail(n, "expected name=value, found '" + w[i] + "'");
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                if (lowerOf(key) == "vertex")
                    p.vertex = value;
                else if (lowerOf(key) == "fragment")
                    p.fragment = value;
                else {
                    std::uint32_t state = 0, v = 0;
                    if (!parseRenderStateName(key, state))
                        return fail(n, "unknown render state '" + key + "'");
                    if (!parseValue(value, v)) return fail(n, "bad value '" + value + "' of " + key);
                    p.states.push_back({state, v});
                }
            }
            techniques.back().passes.push_back(std::move(p));
            section = nullptr;
        } else if (kind == "sampler") {
            if (w.size() < 2) return fail(n, "a sampler needs a name");
            // Sampler lines are kept until the parameters are collected, because they name
            // uniforms declared in sections that may come later.
            samplerLines.emplace_back(n, w);
            section = nullptr;
        } else {
            return fail(n, "unknown section '@" + kind + "'");
        }
    }
    // Here n is the file's last line, so errors about the whole file point at its end.
    if (techniques.empty()) return fail(n, "no technique");
    for (const auto& t : techniques) {
        if (t.passes.empty()) return fail(n, "technique '" + t.name + "' has no pass");
        for (const auto& p : t.passes) {
            // A pass without vertex= has an empty stage name, and a stage header always needs a
            // non-empty one, so that pass fails here.
            if (!vertexStages.count(p.vertex)) return fail(p.line, "no vertex stage '" + p.vertex + "'");
            if (!fragmentStages.count(p.fragment))
                return fail(p.line, "no fragment stage '" + p.fragment + "'");
        }
    }
    if (!collectParams(common, errors)) return false;
    for (const auto& [name, s] : vertexStages)
        if (!collectParams(s, errors)) return false;
    for (const auto& [name, s] : fragmentStages)
        if (!collectParams(s, errors)) return false;
    // The target must be a texture parameter. For example, "@sampler diffuse addressu=clamp
    // minfilter=point" sets ADDRESSU to TADDRESS_CLAMP and MINFILTER to 1.
    for (const auto& [line, w] : samplerLines) {
        auto found = paramByName.find(w[1]);
        Param* target = found != paramByName.end() && found->second->unit >= 0 ? found->second : nullptr;
        if (!target) return fail(line, "no texture named '" + w[1] + "'");
        for (std::size_t i = 2; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            std::uint32_t state = 0, v = 0;
            if (eq == std::string::npos || !parseSamplerStateName(w[i].substr(0, eq), state) ||
                !parseValue(w[i].substr(eq + 1), v) || !samplerValueValid(state, v))
                return fail(line, "bad sampler setting '" + w[i] + "'");
            // The value of state always comes from parseSamplerStateName, so it is one of the six
            // SAMP_* indices within the array.
            target->sampler.states[state] = v;
        }
    }
    return true;
}

// The source is prelude, then common code, then stage code, then epilogue, so every stage of
// either kind includes the common section. Zero is returned on failure, because GL never names a
// valid shader 0.
unsigned Effect::Impl::compileStage(GLenum kind, const Section& stage, std::string& errors) {
    const bool vertex = kind == GL_VERTEX_SHADER;
    std::string source = vertex ? kVertexPrelude : kFragmentPrelude;
    // #line keeps the compiler's line numbers those of the file.
    source += "#line " + std::to_string(common.firstLine) + "\n" + common.code;
    source += "#line " + std::to_string(stage.firstLine) + "\n" + stage.code;
    source += vertex ? kVertexEpilogue : kFragmentEpilogue;
    const GLuint shader = glCreateShader(kind);
    const char* src = source.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The log length counts the terminator. At least one byte keeps the buffer valid, and the
        // strlen resize trims the terminator off.
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        std::istringstream lines(log);
        std::string l;
        while (std::getline(lines, l))
            if (!l.empty()) errors += path + "(" + std::to_string(messageLine(l)) + "): " + l + "\n";
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool Effect::Impl::compilePass(Pass& pass, std::string& errors) {
    const GLuint vs = compileStage(GL_VERTEX_SHADER, vertexStages[pass.vertex], errors);
    // The fragment stage is compiled only if the vertex stage compiled, so a bad vertex stage
    // reports alone.
    const GLuint fs = vs ? compileStage(GL_FRAGMENT_SHADER, fragmentStages[pass.fragment], errors) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute locations take effect only at link, so they are bound before glLinkProgram.
    for (int a = 0; a < kAttributeCount; ++a)
        glBindAttribLocation(program, GLuint(a), attributeName(a));
    glLinkProgram(program);
    // Shaders deleted after the link stay alive as long as the program holds them, so nothing is
    // lost.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        errors +=
            path + "(" + std::to_string(pass.line) + "): link of pass '" + pass.name + "': " + log + "\n";
        glDeleteProgram(program);
        return false;
    }
    pass.binding.program = program;
    // Locations of the epilogue uniforms are cached for the device; a uniform the compiler dropped
    // yields -1.
    pass.binding.clipPlanes = glGetUniformLocation(program, "fxClipPlanes");
    pass.binding.clipMask = glGetUniformLocation(program, "fxClipMask");
    pass.binding.alphaTest = glGetUniformLocation(program, "fxAlphaTest");
    pass.binding.alphaRef = glGetUniformLocation(program, "fxAlphaRef");
    pass.binding.alphaFunc = glGetUniformLocation(program, "fxAlphaFunc");
    pass.locations.clear();
    // locations runs parallel to params. A sampler is pointed at its fixed unit once here, since a
    // parameter's unit never changes.
    for (const auto& p : params) {
        const int loc = glGetUniformLocation(program, p->name.c_str());
        pass.locations.push_back(loc);
        if (loc >= 0 && p->unit >= 0) glProgramUniform1i(program, loc, p->unit);
    }
    pass.compiled = true;
    return true;
}

// Runs once per effect; later calls return the stored outcome. It stops at the first failing pass,
// and programs made before that are freed by the destructor.
bool Effect::Impl::compileAll(std::string& errors) {
    if (compileTried) return !failed;
    compileTried = true;
    epoch = gl::currentEpoch();
    for (auto& t : techniques)
        for (auto& p : t.passes)
            if (!compilePass(p, errors)) {
                failed = true;
                return false;
            }
    return true;
}

// At first use on the context thread: compile, and log a failure once.
bool Effect::Impl::readyForDraw() {
    // Off the context thread nothing is compiled and the answer is false, so Begin there returns
    // E_FAIL.
    if (!gl::onContextThread()) return false;
    if (!compileTried) {
        std::string errors;
        if (!compileAll(errors)) {
            plat::logLine("effect %s does not compile:\n%s", path.c_str(), errors.c_str());
            failureLogged = true;
        }
    }
    // A failure not yet logged gets a one-line note, once, so that repeated draws do not flood the
    // log.
    if (failed && !failureLogged) {
        plat::logLine("effect %s failed to compile and draws nothing", path.c_str());
        failureLogged = true;
    }
    return !failed;
}

// Runs on every BeginPass and CommitChanges. Each pass keeps its own sent versions, so a value
// changed once reaches every program that uses it.
void Effect::Impl::sendParams(Pass& pass) {
    std::lock_guard<std::mutex> lock(paramMutex);
    const GLuint program = pass.binding.program;
    // The zero fill marks every parameter unsent, because versions start at 1.
    if (pass.sent.size() != params.size()) pass.sent.assign(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int loc = pass.locations[i];
        Param& p = *params[i];
        if (p.unit >= 0) {
            // The device binds a texture or a sampler only when the unit holds another one.
            BaseTexture* t = p.texture;
            const unsigned name = t ? t->prepareForUse() : 0;
            if (device) device->gfx().bindTextureUnit(unsigned(p.unit), name, p.sampler.states);
            continue;
        }
        // For example, SetFloat moves version from 1 to 2 while sent holds 1, so the value is sent
        // and sent becomes 2. A later CommitChanges with no change skips it.
        if (loc < 0 || pass.sent[i] == p.version) continue;
        pass.sent[i] = p.version;
        const GLsizei n = GLsizei(p.count);
        const float* v = p.values.data();
        switch (p.type) {
        case ParamType::Float:
            glProgramUniform1fv(program, loc, n, v);
            break;
        case ParamType::Vec2:
            glProgramUniform2fv(program, loc, n, v);
            break;
        case ParamType::Vec3:
            glProgramUniform3fv(program, loc, n, v);
            break;
        case ParamType::Vec4:
            glProgramUniform4fv(program, loc, n, v);
            break;
        case ParamType::Mat3:
            glProgramUniformMatrix3fv(program, loc, n, GL_FALSE, v);
            break;
        case ParamType::Mat4:
            glProgramUniformMatrix4fv(program, loc, n, GL_FALSE, v);
            break;
        case ParamType::Bool:
        case ParamType::Int: {
            // Bool and int are stored as floats, so they are converted back to integers for
            // glProgramUniform1iv.
            std::vector<GLint> ints(p.count);
            for (unsigned k = 0; k < p.count; ++k)
                ints[k] = GLint(v[k]);
            glProgramUniform1iv(program, loc, n, ints.data());
            break;
        }
        default:
            break;
        }
    }
}

Effect::Effect(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
Effect::~Effect() = default;

// Parse errors give D3DXERR_INVALIDDATA and compile errors E_FAIL, with the messages written only
// if errors is non-null. Off the context thread compiling waits for the first Begin or
// ValidateTechnique.
HRESULT Effect::createFromText(Device* device, const std::string& text, const std::string& fileName,
                               Effect** out, std::string* errors) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    auto impl = std::make_unique<Impl>();
    impl->device = device;
    impl->path = fileName;
    std::string err;
    if (!impl->parse(text, err)) {
        if (errors) *errors = err;
        return D3DXERR_INVALIDDATA;
    }
    // On the context thread the compiler is asked at once, so the caller hears of its errors.
    if (gl::onContextThread() && !impl->compileAll(err)) {
        if (errors) *errors = err;
        return E_FAIL;
    }
    // parse guarantees at least one technique, so front() always exists here.
    impl->current = &impl->techniques.front();
    *out = new Effect(std::move(impl));
    return S_OK;
}

HRESULT Effect::createFromFile(Device* device, const std::string& path, Effect** out, std::string* errors) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::error_code ec;
    // A folder is caught before opening so that it gets its own message instead of a failed read.
    if (std::filesystem::is_directory(path, ec)) {
        if (errors) *errors = path + "(0): a folder, not an effect file\n";
        return E_FILENOTFOUND;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errors) *errors = path + "(0): the file cannot be opened\n";
        return E_FILENOTFOUND;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The text is read in binary; parse itself strips the carriage returns.
    return createFromText(device, text.str(), path, out, errors);
}

const std::string& Effect::fileName() const {
    return impl->path;
}
bool Effect::hasFailed() const {
    // This is false until a compile has been tried.
    return impl->failed;
}
unsigned Effect::GetTechniqueCount() const {
    return unsigned(impl->techniques.size());
}

EffectHandle Effect::GetTechnique(unsigned index) const {
    // A technique handle is the Technique's address, which stays valid because techniques is not
    // changed after parse.
    return index < impl->techniques.size() ? &impl->techniques[index] : nullptr;
}

EffectHandle Effect::GetTechniqueByName(const char* name) const {
    if (!name) return nullptr;
    for (const auto& t : impl->techniques)
        if (t.name == name) return &t;
    return nullptr;
}

// The parent handle is ignored: every parameter is found by its name alone.
EffectHandle Effect::GetParameterByName(EffectHandle, const char* name) const {
    if (!name) return nullptr;
    auto it = impl->paramByName.find(name);
    return it == impl->paramByName.end() ? nullptr : it->second;
}

HRESULT Effect::ValidateTechnique(EffectHandle technique) {
    const Technique* t = nullptr;
    for (const auto& x : impl->techniques)
        if (&x == technique) t = &x;
    if (!t) return D3DERR_INVALIDCALL;
    // Validating compiles every technique, not only the one asked about. Off the context thread
    // only an earlier outcome is reported, so an effect never compiled answers S_OK.
    if (gl::onContextThread()) {
        std::string errors;
        if (!impl->compileTried && !impl->compileAll(errors)) {
            plat::logLine("effect %s does not compile:\n%s", impl->path.c_str(), errors.c_str());
            impl->failureLogged = true;
        }
    }
    return impl->failed ? E_FAIL : S_OK;
}

HRESULT Effect::SetTechnique(EffectHandle technique) {
    // Only this effect's own technique handles are accepted.
    for (const auto& t : impl->techniques)
        if (&t == technique) {
            impl->current = &t;
            return S_OK;
        }
    return D3DERR_INVALIDCALL;
}

EffectHandle Effect::GetCurrentTechnique() const {
    return impl->current;
}

HRESULT Effect::Begin(unsigned* passes, DWORD) {
    // The pass count is zeroed first, so the caller sees 0 on any failure. A second Begin before
    // End is refused.
    if (passes) *passes = 0;
    if (!impl->current || impl->begun) return D3DERR_INVALIDCALL;
    if (!impl->readyForDraw()) return E_FAIL;
    impl->begun = true;
    impl->savedStates.clear();
    if (passes) *passes = unsigned(impl->current->passes.size());
    return S_OK;
}

HRESULT Effect::BeginPass(unsigned index) {
    if (!impl->begun || impl->passOpen >= 0 || index >= impl->current->passes.size() || !impl->device)
        return D3DERR_INVALIDCALL;
    // current points into the techniques vector, which is not const, so the cast only lifts the
    // const of the pointer.
    Pass& pass = const_cast<Pass&>(impl->current->passes[index]);
    Device::Gfx& g = impl->device->gfx();
    for (const auto& s : pass.states) {
        // A state is saved only the first time any pass of this Begin sets it. For example, if
        // pass 0 sets cullmode=none and pass 1 sets cullmode=cw, End still restores the value from
        // before pass 0.
        const bool saved = std::any_of(impl->savedStates.begin(), impl->savedStates.end(),
                                       [&](const auto& x) { return x.first == s.state; });
        if (!saved) impl->savedStates.emplace_back(s.state, g.rs[s.state]);
        impl->device->SetRenderState(s.state, s.value);
    }
    impl->passOpen = int(index);
    // While this is set, the device's draws use this pass's program and fill its fx uniforms.
    g.activeEffect = &pass.binding;
    impl->sendParams(pass);
    gl::checkErrors("Effect::BeginPass");
    return S_OK;
}

HRESULT Effect::CommitChanges() {
    if (impl->passOpen < 0) return D3DERR_INVALIDCALL;
    // Sends the values changed since the last send to the open pass's program, between draws.
    impl->sendParams(const_cast<Pass&>(impl->current->passes[std::size_t(impl->passOpen)]));
    gl::checkErrors("Effect::CommitChanges");
    return S_OK;
}

HRESULT Effect::EndPass() {
    // The pass's render states stay in force until End restores them.
    if (impl->passOpen < 0) return D3DERR_INVALIDCALL;
    impl->passOpen = -1;
    if (impl->device) impl->device->gfx().activeEffect = nullptr;
    return S_OK;
}

HRESULT Effect::End() {
    if (!impl->begun) return D3DERR_INVALIDCALL;
    if (impl->passOpen >= 0) EndPass();
    impl->begun = false;
    // Restoring in reverse order undoes the changes the way they were made.
    if (impl->device)
        for (auto it = impl->savedStates.rbegin(); it != impl->savedStates.rend(); ++it)
            impl->device->SetRenderState(it->first, it->second);
    impl->savedStates.clear();
    return S_OK;
}

HRESULT Effect::SetFloatArray(EffectHandle h, const float* values, unsigned count) {
    Param* p = impl->param(h);
    if (!p || !values || p->unit >= 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(impl->paramMutex);
    // Copies min(count, size) floats: a shorter array leaves the rest unchanged and a longer one
    // is cut. Texture parameters are refused.
    std::copy_n(values, std::min<std::size_t>(count, p->values.size()), p->values.begin());
    // The version rises even when the values are the same, so the next send always includes them.
    ++p->version;
    return S_OK;
}

HRESULT Effect::GetFloatArray(EffectHandle h, float* values, unsigned count) const {
    Param* p = impl->param(h);
    if (!p || !values || p->unit >= 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(impl->paramMutex);
    std::copy_n(p->values.begin(), std::min<std::size_t>(count, p->values.size()), values);
    return S_OK;
}

HRESULT Effect::SetMatrix(EffectHandle h, const float* m) {
    Param* p = impl->param(h);
    if (!p || !m) return D3DERR_INVALIDCALL;
    if (p->type == ParamType::Mat3) {
        // Takes the upper-left 3x3 of a 4x4 given as 16 floats, at indices 0, 1, 2, 4, 5, 6, 8, 9
        // and 10. Any other type gets 16 floats, cut to its size.
        const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
        return SetFloatArray(h, m3, 9);
    }
    return SetFloatArray(h, m, 16);
}

HRESULT Effect::SetVector(EffectHandle h, const float* v) {
    Param* p = impl->param(h);
    if (!p || !v) return D3DERR_INVALIDCALL;
    // A vector fills as many components as the parameter has, like the engine's effects.
    return SetFloatArray(h, v, std::min(4u, floatsOf(p->type)));
}

HRESULT Effect::SetFloat(EffectHandle h, float value) {
    // For an array parameter only element 0 is changed.
    return SetFloatArray(h, &value, 1);
}
HRESULT Effect::SetBool(EffectHandle h, bool value) {
    // The bool is stored as 1.0 or 0.0 and becomes an integer again in sendParams.
    return SetFloat(h, value ? 1.0f : 0.0f);
}
HRESULT Effect::SetInt(EffectHandle h, int value) {
    return SetFloat(h, float(value));
}

HRESULT Effect::SetValue(EffectHandle h, const void* data, unsigned bytes) {
    if (!data) return D3DERR_INVALIDCALL;
    // The byte count is rounded down to whole floats, so 10 bytes give 2 floats; memcpy copies
    // without reading the data through a float pointer.
    std::vector<float> f(bytes / sizeof(float));
    std::memcpy(f.data(), data, f.size() * sizeof(float));
    return SetFloatArray(h, f.data(), unsigned(f.size()));
}

HRESULT Effect::SetTexture(EffectHandle h, BaseTexture* texture) {
    Param* p = impl->param(h);
    if (!p || p->unit < 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(impl->paramMutex);
    // AddRef comes before Release, so setting the same texture again never drops it to zero in
    // between. A null texture clears the unit.
    if (texture) texture->AddRef();
    if (p->texture) p->texture->Release();
    p->texture = texture;
    return S_OK;
}

} // namespace plat::gfx
