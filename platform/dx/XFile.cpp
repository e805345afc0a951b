// The .x text reader: a tokenizer, a tree of data objects, and the templates the engine relies on.
#include "platform/dx/XFile.h"

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace plat::dx {

namespace {

// End is also what comes back after a tokenizer error, with error() then set; callers check
// error() before trusting an End.
enum class Tok { End, Word, String, Open, Close, Guid };

// text is a view into the buffer being tokenized, so a token is valid only while that buffer
// lives; line is the line where the token starts.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    std::size_t line = 0;
};

// Splits .x text into braces, quoted strings, <...> identifiers and bare words, counting lines for
// messages. Semicolons and commas count as spaces, so a list like "3;1.0,2.0;" reads as three
// plain words.
class Tokenizer {
  public:
    Tokenizer(std::string_view text, std::size_t line) : text_(text), line_(line) {}

    // Each call skips spaces and comments, then returns exactly one token. On a malformed token it
    // sets error_ and jumps to the end of the text, so every later call gives End.
    Token next() {
        skipSpace();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size()) return t;
        char c = text_[pos_];
        if (c == '{' || c == '}') {
            t.kind = c == '{' ? Tok::Open : Tok::Close;
            t.text = text_.substr(pos_++, 1);
            return t;
        }
        if (c == '"') {
            // A string ends at the very next quote; there is no escape, so a quote cannot appear
            // inside one. Newlines inside the string still advance the line count.
            std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos) {
                error_ = "string not closed";
                pos_ = text_.size();
                return t;
            }
            t.kind = Tok::String;
            t.text = text_.substr(pos_ + 1, end - pos_ - 1);
            for (char s : t.text)
                if (s == '\n') ++line_;
            pos_ = end + 1;
            return t;
        }
        if (c == '<') {
            std::size_t end = text_.find('>', pos_ + 1);
            if (end == std::string_view::npos) {
                error_ = "identifier <...> not closed";
                pos_ = text_.size();
                return t;
            }
            t.kind = Tok::Guid;
            // The identifier's text keeps both angle brackets.
            t.text = text_.substr(pos_, end - pos_ + 1);
            pos_ = end + 1;
            return t;
        }
        std::size_t start = pos_;
        while (pos_ < text_.size() && !isSeparator(text_[pos_]))
            ++pos_;
        if (pos_ == start) {
            // A separator that starts no token (a stray '>'): an empty word would never advance.
            error_ = std::string("unexpected '") + c + "'";
            pos_ = text_.size();
            return t;
        }
        t.kind = Tok::Word;
        t.text = text_.substr(start, pos_ - start);
        return t;
    }

    // Looks ahead without consuming: reads ahead+1 tokens, then restores position and line. peek()
    // is the next token and peek(1) the one after it.
    Token peek(int ahead = 0) {
        std::size_t p = pos_, l = line_;
        Token t;
        for (int i = 0; i <= ahead; ++i)
            t = next();
        pos_ = p;
        line_ = l;
        return t;
    }

    const std::string& error() const { return error_; }
    std::size_t line() const { return line_; }

  private:
    // Everything that ends a word. '#' and '/' are not listed, so they start a comment only where
    // skipSpace meets them before a token, not in the middle of a word.
    static bool isSeparator(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == ',' || c == '{' ||
               c == '}' || c == '"' || c == '<' || c == '>';
    }
    // Skips whitespace, ';' and ',', and line comments that run from '#' or '//' to the end of the
    // line; the newline itself is left for the next pass so it is counted.
    void skipSpace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ';' || c == ',') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::string error_;
};

// A data object as the file writes it: numbers and texts in order, then its nested objects.
struct Node {
    std::string type, name;
    bool reference = false; // { name }: stands for the named object
    std::size_t line = 0;
    // Numbers and texts go into separate lists, so their order relative to each other inside an
    // object is lost; readers take numbers by position only.
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<Node> children;
};

// The whole word must be one finite number. from_chars takes no leading '+', so it is stripped
// first. "1.5e3" gives 1500; "3x" fails because not every character is used; "+" alone leaves
// nothing and fails.
bool parseNumber(std::string_view w, double& out) {
    if (!w.empty() && w[0] == '+') w.remove_prefix(1);
    if (w.empty()) return false;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && p == w.data() + w.size() && std::isfinite(out);
}

// Turns tokens into a tree of Node. Template declarations are skipped; every other top-level data
// object becomes one root node.
class Parser {
  public:
    Parser(std::string_view text, std::size_t firstLine) : tok_(text, firstLine) {}

    bool parseFile(std::vector<Node>& top) {
        for (;;) {
            Token t = tok_.next();
            if (!tok_.error().empty()) return fail(t.line, tok_.error());
            if (t.kind == Tok::End) return true;
            if (t.kind != Tok::Word) return fail(t.line, "a data object was expected");
            if (t.text == "template") {
                if (!skipTemplate(t.line)) return false;
                continue;
            }
            Node n;
            if (!parseObject(t, n, 0)) return false;
            top.push_back(std::move(n));
        }
    }

    const std::string& error() const { return error_; }

  private:
    // Only the first failure is kept; the messages of callers unwinding after it are dropped, so
    // the reported line is where parsing first went wrong.
    bool fail(std::size_t line, const std::string& what) {
        if (error_.empty()) error_ = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    // Skips a template declaration by counting braces: words before the first '{' are ignored, and
    // it stops at the brace that brings the depth back to zero.
    bool skipTemplate(std::size_t line) {
        int depth = 0;
        for (;;) {
            Token t = tok_.next();
            if (!tok_.error().empty()) return fail(t.line, tok_.error());
            if (t.kind == Tok::End) return fail(line, "template not closed");
            if (t.kind == Tok::Open) ++depth;
            if (t.kind == Tok::Close && --depth == 0) return true;
        }
    }

    // type [name] [<guid>] { ... }; the type token is already read.
    bool parseObject(const Token& type, Node& n, std::size_t depth) {
        // The depth limit bounds the recursion of nested objects.
        if (depth >= kXMaxNesting) return fail(type.line, "objects nested too deeply");
        n.type = std::string(type.text);
        n.line = type.line;
        Token t = tok_.next();
        // The optional name is any word right after the type.
        if (t.kind == Tok::Word) {
            n.name = std::string(t.text);
            t = tok_.next();
        }
        // An identifier after the type or name is read and dropped.
        if (t.kind == Tok::Guid) t = tok_.next();
        if (t.kind != Tok::Open) return fail(t.line, "'{' expected after " + n.type);
        for (;;) {
            t = tok_.next();
            if (!tok_.error().empty()) return fail(t.line, tok_.error());
            switch (t.kind) {
            case Tok::End:
                return fail(t.line,
                            "file ends inside " + n.type + (n.name.empty() ? "" : " '" + n.name + "'"));
            case Tok::Close:
                return true;
            case Tok::Guid:
                break;
            case Tok::String:
                n.strings.emplace_back(t.text);
                break;
            // A brace in an object's body not preceded by a type is a reference, "{ name }", "{
            // <guid> }" or both; it is kept as a child marked reference for the builder to
            // resolve.
            case Tok::Open: {
                Node ref;
                ref.reference = true;
                ref.line = t.line;
                Token r = tok_.next();
                if (r.kind == Tok::Word) {
                    ref.name = std::string(r.text);
                    r = tok_.next();
                }
                if (r.kind == Tok::Guid) r = tok_.next();
                if (r.kind != Tok::Close) return fail(r.line, "reference not closed");
                n.children.push_back(std::move(ref));
                break;
            }
            // A word is a number, the start of a nested object, or plain text, in that order of
            // checks.
            case Tok::Word: {
                double v;
                if (parseNumber(t.text, v)) {
                    n.numbers.push_back(v);
                    break;
                }
                // A word starts an object only if '{' or an identifier follows, or a name word and
                // then one of those. "Material red {" is an object; "Frame1" followed by a number
                // stays text.
                Token a = tok_.peek(), b = tok_.peek(1);
                bool object = a.kind == Tok::Open || a.kind == Tok::Guid ||
                              (a.kind == Tok::Word && (b.kind == Tok::Open || b.kind == Tok::Guid));
                if (!object) {
                    n.strings.emplace_back(t.text);
                    break;
                }
                Node child;
                if (!parseObject(t, child, depth + 1)) return false;
                n.children.push_back(std::move(child));
                break;
            }
            }
        }
    }

    Tokenizer tok_;
    std::string error_;
};

// Reads the numbers of one object in order, refusing to run past them.
class Numbers {
  public:
    Numbers(const Node& n) : node_(n) {}
    bool number(double& v) {
        if (pos_ >= node_.numbers.size()) return false;
        v = node_.numbers[pos_++];
        return true;
    }
    bool f(float& v) {
        double d;
        if (!number(d)) return false;
        v = float(d);
        return true;
    }
    // A count or index: a whole number from 0 up to limit.
    bool count(std::uint32_t& v, double limit) {
        double d;
        // Negative, fractional or too large values fail. With a limit of 3.5, 3 is accepted and 4
        // refused.
        if (!number(d) || d < 0 || d > limit || d != std::floor(d)) return false;
        v = std::uint32_t(d);
        return true;
    }
    // Numbers not yet read; the count limits in the builder are derived from this.
    std::size_t remaining() const { return node_.numbers.size() - pos_; }

  private:
    const Node& node_;
    std::size_t pos_ = 0;
};

// Builds frames and meshes from the node tree. Names are indexed once at construction; build then
// walks the frames, resolving references through that index and charging each step to one budget.
// The index holds pointers into the nodes, so the tree must outlive the builder and stay
// unchanged.
class Builder {
  public:
    Builder(const std::vector<Node>& top, const std::string& folder, std::size_t textBytes)
        : folder_(folder), budget_(std::max(kXMinBuildBudget, kXBuildPerByte * textBytes)) {
        for (const Node& n : top)
            index(n);
    }

    bool build(const std::vector<Node>& top, XFileData& out) {
        // Objects referenced from inside a Frame are skipped at top level, so they appear only
        // where they are referenced and not also as roots of their own.
        std::set<std::string> referenced;
        for (const Node& n : top)
            collectReferences(n, referenced);
        XFrame loose; // meshes outside any frame
        for (const Node& n : top) {
            if (!n.name.empty() && referenced.count(n.name)) continue;
            if (n.type == "Frame") {
                XFrame f;
                if (!frame(n, f, 0)) return false;
                out.roots.push_back(std::move(f));
            } else if (n.type == "Mesh") {
                if (!mesh(n, loose.meshes)) return false;
            }
        }
        if (!loose.meshes.empty()) out.roots.push_back(std::move(loose));
        return true;
    }

    const std::string& error() const { return error_; }

  private:
    bool fail(const Node& n, const std::string& what) {
        if (error_.empty())
            error_ = "line " + std::to_string(n.line) + ": " + n.type +
                     (n.name.empty() ? "" : " '" + n.name + "'") + ": " + what;
        return false;
    }

    void index(const Node& n) {
        // emplace keeps the first object of a name; a later object with the same name is never
        // found by resolve. Reference children are not indexed.
        if (!n.reference && !n.name.empty()) named_.emplace(n.name, &n);
        for (const Node& c : n.children)
            index(c);
    }
    static void collectReferences(const Node& n, std::set<std::string>& out) {
        for (const Node& c : n.children) {
            // Only references whose parent is a Frame count; a reference inside a Mesh, such as a
            // material, does not hide the top-level object.
            if (c.reference && n.type == "Frame") out.insert(c.name);
            collectReferences(c, out);
        }
    }
    // The object a child stands for: itself, or the named object it refers to (null when unknown).
    const Node* resolve(const Node& c) const {
        if (!c.reference) return &c;
        auto it = named_.find(c.name);
        return it == named_.end() ? nullptr : it->second;
    }

    bool frame(const Node& n, XFrame& f, std::size_t depth) {
        if (depth >= kXMaxNesting) return fail(n, "frames nested too deeply");
        // frames_ counts across the whole file, including frames walked again through references.
        if (++frames_ > kXMaxFrames)
            return fail(n, "more than " + std::to_string(kXMaxFrames) + " frames in all");
        f.name = n.name;
        for (const Node& c : n.children) {
            // Each child costs one unit, even a reference to an object already walked; this keeps
            // repeated references from multiplying the work without bound.
            if (!spend(n, 1)) return false;
            const Node* o = resolve(c);
            // An unknown reference inside a frame is logged and skipped, not a failure.
            if (!o) {
                plat::logLine("x file: line %zu: reference to unknown object '%s' skipped", c.line,
                              c.name.c_str());
                continue;
            }
            if (o->type == "FrameTransformMatrix") {
                Numbers r(*o);
                // The 16 numbers go into the matrix storage in file order. Child types other than
                // these three are ignored.
                for (int i = 0; i < 16; ++i)
                    if (!r.f(f.matrix.data()[i])) return fail(*o, "needs 16 numbers");
            } else if (o->type == "Frame") {
                XFrame child;
                if (!frame(*o, child, depth + 1)) return false;
                f.children.push_back(std::move(child));
            } else if (o->type == "Mesh") {
                if (!mesh(*o, f.meshes)) return false;
            }
        }
        return true;
    }

    bool material(const Node& n, XMaterial& m) {
        Numbers r(n);
        // Order in the file: four diffuse values, power, then the specular values, then the
        // emissive values.
        bool ok =
            r.f(m.diffuse[0]) && r.f(m.diffuse[1]) && r.f(m.diffuse[2]) && r.f(m.diffuse[3]) && r.f(m.power);
        for (float& v : m.specular)
            ok = ok && r.f(v);
        for (float& v : m.emissive)
            ok = ok && r.f(v);
        if (!ok) return fail(n, "needs 11 numbers");
        for (const Node& c : n.children) {
            const Node* o = resolve(c);
            // Either spelling is accepted; the first texture child wins and the rest are ignored.
            if (!o || (o->type != "TextureFilename" && o->type != "TextureFileName")) continue;
            if (o->strings.empty()) return fail(*o, "has no file name");
            m.textureFilename = o->strings.front();
            m.texturePath = resolveTexture(m.textureFilename, *o);
            break;
        }
        return true;
    }

    // Names resolve from the model's own folder; names that climb out of it are refused.
    std::string resolveTexture(const std::string& name, const Node& n) {
        std::string rel = name;
        for (char& c : rel)
            if (c == '\\') c = '/';
        // Backslashes become slashes first. Refused are an empty name, a name starting with '/',
        // any ".." part, and any empty part before the end ("a//b"). "tex\\wood.png" resolves
        // "wood.png" in folder_ + "tex/"; "../x.png" is logged and gives an empty path.
        bool refused = rel.empty() || rel[0] == '/';
        std::size_t s = 0;
        // Looping while s <= size checks the part after the last slash too; a trailing slash gives
        // an empty last part, which is allowed.
        while (!refused && s <= rel.size()) {
            std::size_t e = rel.find('/', s);
            if (e == std::string::npos) e = rel.size();
            std::string_view part(rel.data() + s, e - s);
            if (part == ".." || (part.empty() && e != rel.size())) refused = true;
            s = e + 1;
        }
        if (refused) {
            plat::logLine("x file: line %zu: texture name '%s' leaves the model's folder and is not resolved",
                          n.line, name.c_str());
            return {};
        }
        std::size_t slash = rel.rfind('/');
        std::string sub = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
        return plat::resolveFile(folder_ + sub, slash == std::string::npos ? rel : rel.substr(slash + 1));
    }

    // Reads positions and polygon faces, then the child objects, then builds vertices unique per
    // (position, normal), triangulates, re-aims skin bones at the new vertices and appends one
    // container. An empty mesh returns true with nothing appended.
    bool mesh(const Node& n, std::vector<XMeshContainer>& out) {
        Numbers r(n);
        std::uint32_t nv, nf;
        // The limit remaining/3 keeps the declared count within the data: with 10 numbers left, at
        // most 3 vertices.
        if (!r.count(nv, double(r.remaining()) / 3))
            return fail(n, "vertex count missing or larger than the data");
        std::vector<float> pos(std::size_t(nv) * 3);
        for (float& p : pos)
            if (!r.f(p)) return fail(n, "vertex data cut short");
        // Each face needs at least a corner count plus three indices, so remaining/4 bounds the
        // face count before anything is reserved.
        if (!r.count(nf, double(r.remaining()) / 4))
            return fail(n, "face count missing or larger than the data");
        // Polygons are stored flat: face f's corners are corners[faceStart[f]] up to
        // corners[faceStart[f+1]-1]. The extra end entry pushed after the loop makes
        // faceStart[f+1] valid for the last face.
        std::vector<std::uint32_t> faceStart, corners; // polygons as given
        faceStart.reserve(nf + 1);
        for (std::uint32_t f = 0; f < nf; ++f) {
            std::uint32_t c;
            if (!r.count(c, double(r.remaining())))
                return fail(n, "face " + std::to_string(f) + " cut short");
            if (c < 3) return fail(n, "face " + std::to_string(f) + " has fewer than three corners");
            faceStart.push_back(std::uint32_t(corners.size()));
            for (std::uint32_t k = 0; k < c; ++k) {
                std::uint32_t i;
                if (!r.count(i, 4294967295.0)) return fail(n, "face " + std::to_string(f) + " cut short");
                if (i >= nv)
                    return fail(n, "face " + std::to_string(f) + " uses vertex " + std::to_string(i) +
                                       " of " + std::to_string(nv));
                corners.push_back(i);
            }
        }
        faceStart.push_back(std::uint32_t(corners.size()));
        // Face data has already been checked here; an empty mesh is a success with nothing added
        // and its children are not read.
        if (nv == 0 || nf == 0) {
            plat::logLine("x file: line %zu: empty mesh '%s' skipped", n.line, n.name.c_str());
            return true;
        }

        std::vector<float> normals;
        std::vector<std::uint32_t> normalCorners;
        std::vector<float> uvs;
        std::vector<std::uint32_t> colors;
        std::vector<std::uint32_t> faceMaterial(nf, 0);
        const Node* skinHeader = nullptr;
        std::uint32_t headerBones = 0;
        auto skin = std::make_shared<XSkinInfo>(); // bones hold the file's vertex numbers until split
        XMeshContainer mc;
        mc.name = n.name;
        for (const Node& c : n.children) {
            if (!spend(n, 1)) return false;
            const Node* o = resolve(c);
            if (!o) continue;
            Numbers q(*o);
            // MeshNormals lists normals, then one face per mesh face with the same corner count,
            // so normalCorners lines up with corners entry for entry.
            if (o->type == "MeshNormals") {
                std::uint32_t nn, nfn;
                if (!q.count(nn, double(q.remaining()) / 3))
                    return fail(*o, "normal count larger than the data");
                normals.resize(std::size_t(nn) * 3);
                for (float& v : normals)
                    if (!q.f(v)) return fail(*o, "normal data cut short");
                if (!q.count(nfn, double(q.remaining())) || nfn != nf)
                    return fail(*o, "has not one face per face of the mesh");
                for (std::uint32_t f = 0; f < nf; ++f) {
                    std::uint32_t k;
                    if (!q.count(k, double(q.remaining())) || k != faceStart[f + 1] - faceStart[f])
                        return fail(*o, "face " + std::to_string(f) + " does not match the mesh face");
                    for (std::uint32_t j = 0; j < k; ++j) {
                        std::uint32_t i;
                        if (!q.count(i, 4294967295.0)) return fail(*o, "face data cut short");
                        if (i >= nn)
                            return fail(*o, "face " + std::to_string(f) + " uses a normal out of range");
                        normalCorners.push_back(i);
                    }
                }
            } else if (o->type == "MeshTextureCoords") {
                std::uint32_t nt;
                if (!q.count(nt, double(q.remaining()) / 2)) return fail(*o, "count larger than the data");
                if (nt != nv)
                    return fail(*o, "has " + std::to_string(nt) + " entries for " + std::to_string(nv) +
                                        " vertices");
                uvs.resize(std::size_t(nt) * 2);
                for (float& v : uvs)
                    if (!q.f(v)) return fail(*o, "data cut short");
            } else if (o->type == "MeshVertexColors") {
                std::uint32_t nc;
                if (!q.count(nc, double(q.remaining()) / 5)) return fail(*o, "count larger than the data");
                // Vertices the list does not name stay opaque white; a later entry for the same
                // vertex overwrites an earlier one.
                colors.assign(nv, 0xFFFFFFFFu);
                for (std::uint32_t e = 0; e < nc; ++e) {
                    std::uint32_t i;
                    float rgba[4];
                    if (!q.count(i, 4294967295.0) || !q.f(rgba[0]) || !q.f(rgba[1]) || !q.f(rgba[2]) ||
                        !q.f(rgba[3]))
                        return fail(*o, "data cut short");
                    if (i >= nv)
                        return fail(*o,
                                    "colour for vertex " + std::to_string(i) + " of " + std::to_string(nv));
                    auto byte = [](float x) {
                        return std::uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f));
                    };
                    // Packs A8R8G8B8 from r, g, b, a: (1, 0.5, 0, 1) gives 0xFFFF8000, since 0.5 *
                    // 255 = 127.5 rounds to 128.
                    colors[i] =
                        byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
                }
            } else if (o->type == "XSkinMeshHeader") {
                // The header's bone count is checked against the SkinWeights objects only after
                // all children are read, so the header may come before or after them.
                if (!q.count(skin->maxWeightsPerVertex, 65535) || !q.count(skin->maxWeightsPerFace, 65535) ||
                    !q.count(headerBones, 65535))
                    return fail(*o, "needs three counts from 0 to 65535");
                skinHeader = o;
            } else if (o->type == "SkinWeights") {
                if (!skinWeights(*o, nv, *skin)) return false;
            } else if (o->type == "MeshMaterialList") {
                std::uint32_t nm, ni;
                // Material numbers are limited to 65535; the face entry count only by the data
                // left.
                if (!q.count(nm, 65535) || !q.count(ni, double(q.remaining())))
                    return fail(*o, "counts missing or out of range");
                if (ni > nf) return fail(*o, "has more face entries than the mesh has faces");
                for (std::uint32_t f = 0; f < ni; ++f) {
                    if (!q.count(faceMaterial[f], 4294967295.0)) return fail(*o, "face entries cut short");
                    if (faceMaterial[f] >= nm)
                        return fail(*o, "face " + std::to_string(f) + " uses material " +
                                            std::to_string(faceMaterial[f]) + " of " + std::to_string(nm));
                }
                // Fewer entries than faces: the last one holds for the rest.
                for (std::uint32_t f = ni; f < nf; ++f)
                    faceMaterial[f] = ni ? faceMaterial[ni - 1] : 0;
                // Each child is resolved; an unknown reference here fails the mesh, unlike in a
                // frame. Children that are not Material objects are skipped.
                for (const Node& mc2 : o->children) {
                    const Node* m = resolve(mc2);
                    if (!m) {
                        plat::logLine("x file: line %zu: material '%s' not found", mc2.line,
                                      mc2.name.c_str());
                        return fail(*o, "refers to an unknown material '" + mc2.name + "'");
                    }
                    if (m->type != "Material") continue;
                    XMaterial mat;
                    if (!material(*m, mat)) return false;
                    mc.materials.push_back(std::move(mat));
                }
                // The count must equal nm, so every face's material number names an entry of the
                // list.
                if (mc.materials.size() != nm)
                    return fail(*o, "names " + std::to_string(nm) + " materials but holds " +
                                        std::to_string(mc.materials.size()));
            }
        }

        // Vertices: one per distinct (position, normal) pair of the corners.
        std::uint32_t format = MESHFMT_XYZ;
        if (!normals.empty() || !normalCorners.empty()) format |= MESHFMT_NORMAL;
        if (!uvs.empty()) format |= MESHFMT_TEX1;
        if (!colors.empty()) format |= MESHFMT_DIFFUSE;
        // Checked after all children, whatever order header and weights come in.
        if (skinHeader && headerBones != skin->bones.size())
            return fail(*skinHeader, "names " + std::to_string(headerBones) + " bones but the mesh holds " +
                                         std::to_string(skin->bones.size()));
        std::vector<MeshVertex> vertices;
        std::vector<std::uint32_t> cornerVertex(corners.size());
        // The built vertices made from each position of the file, for the skin weights.
        std::vector<std::vector<std::uint32_t>> copies(nv);
        // makeVertex records each new vertex under its file position in copies. kNoAdjacentFace as
        // the normal number means no normal, leaving the normal zero.
        auto makeVertex = [&](std::uint32_t p, std::uint32_t nrm) {
            copies[p].push_back(std::uint32_t(vertices.size()));
            MeshVertex v;
            std::memcpy(v.position, &pos[std::size_t(p) * 3], 12);
            if (nrm != kNoAdjacentFace) std::memcpy(v.normal, &normals[std::size_t(nrm) * 3], 12);
            if (!uvs.empty()) std::memcpy(v.uv, &uvs[std::size_t(p) * 2], 8);
            if (!colors.empty()) v.color = colors[p];
            vertices.push_back(v);
        };
        // Without normals, vertex p is file position p, and the corners index the vertices
        // directly.
        if (normalCorners.empty()) {
            for (std::uint32_t p = 0; p < nv; ++p)
                makeVertex(p, kNoAdjacentFace);
            cornerVertex = corners;
        } else {
            std::unordered_map<std::uint64_t, std::uint32_t> pairs;
            for (std::size_t c = 0; c < corners.size(); ++c) {
                // The key packs the position into the high 32 bits and the normal into the low:
                // position 5 with normal 2 and with normal 7 gives two vertices, both listed in
                // copies[5]; a repeated pair reuses the first vertex.
                std::uint64_t key = std::uint64_t(corners[c]) << 32 | normalCorners[c];
                auto [it, added] = pairs.emplace(key, std::uint32_t(vertices.size()));
                if (added) makeVertex(corners[c], normalCorners[c]);
                cornerVertex[c] = it->second;
            }
        }
        // Polygons become fans of triangles.
        std::vector<std::uint32_t> indices, attributes;
        // Fan triangulation: polygon a,b,c,d gives (a,b,c) and (a,c,d), two fewer triangles than
        // corners; each triangle keeps its polygon's material.
        for (std::uint32_t f = 0; f < nf; ++f)
            for (std::uint32_t k = faceStart[f] + 1; k + 1 < faceStart[f + 1]; ++k) {
                indices.insert(indices.end(),
                               {cornerVertex[faceStart[f]], cornerVertex[k], cornerVertex[k + 1]});
                attributes.push_back(faceMaterial[f]);
            }
        // Vertices and triangles are charged to the budget, so each repeated reference to a mesh
        // pays again.
        if (!spend(n, vertices.size() + attributes.size())) return false;
        vertices_ += vertices.size();
        if (vertices_ > kXMaxVertices)
            return fail(n, "more than " + std::to_string(kXMaxVertices) + " vertices in all");
        if (skinHeader || !skin->bones.empty()) {
            // A position split for its normals moves with its bones in every copy.
            for (XSkinBone& b : skin->bones) {
                // A bone entry for vertex 5 with weight 0.3 and copies[5] = {8, 9} becomes entries
                // 8 and 9, both 0.3. A position no corner uses has no copies and drops out of
                // every bone.
                XSkinBone split;
                for (std::size_t k = 0; k < b.vertices.size(); ++k) {
                    const std::vector<std::uint32_t>& to = copies[b.vertices[k]];
                    skinInfluences_ += to.size();
                    if (skinInfluences_ > kXMaxSkinInfluences)
                        return fail(n, "more than " + std::to_string(kXMaxSkinInfluences) +
                                           " bone influences in all");
                    split.vertices.insert(split.vertices.end(), to.begin(), to.end());
                    split.weights.insert(split.weights.end(), to.size(), b.weights[k]);
                }
                b.vertices = std::move(split.vertices);
                b.weights = std::move(split.weights);
            }
            mc.skin = std::move(skin);
        }
        mc.mesh = Mesh(format, std::move(vertices), std::move(indices), std::move(attributes));
        // Adjacency is built at once and kept with the mesh.
        mc.adjacency = mc.mesh.generateAdjacency(0.0f);
        out.push_back(std::move(mc));
        return true;
    }

    // transformNodeName; nWeights; vertex numbers; weights; the 4x4 offset matrix.
    bool skinWeights(const Node& o, std::uint32_t nv, XSkinInfo& skin) {
        // The frame name is the first text, quoted or bare.
        if (o.strings.empty()) return fail(o, "has no frame name");
        // Words that are not numbers land among the texts; in a weight list they are bad values.
        if (o.strings.size() > 1) return fail(o, "value '" + o.strings[1] + "' is not a finite number");
        Numbers q(o);
        XSkinBone b;
        b.name = o.strings.front();
        std::uint32_t nw;
        // The last 16 numbers are the offset matrix; between the count and them each entry needs a
        // vertex number and a weight. With 27 numbers left the limit is (27 - 16) / 2 = 5.5, so at
        // most 5.
        if (q.remaining() < 16 || !q.count(nw, double(q.remaining() - 16) / 2))
            return fail(o, "weight count missing or larger than the data");
        b.vertices.resize(nw);
        b.weights.resize(nw);
        // All vertex numbers come first, then all the weights.
        for (std::uint32_t k = 0; k < nw; ++k) {
            if (!q.count(b.vertices[k], 4294967295.0))
                return fail(o, "entry " + std::to_string(k) + " is not a vertex number");
            if (b.vertices[k] >= nv)
                return fail(o, "entry " + std::to_string(k) + " is for vertex " +
                                   std::to_string(b.vertices[k]) + " of " + std::to_string(nv));
        }
        // Values beyond the float range would turn infinite.
        auto finite = [&q](float& v) {
            double d;
            // The negated comparison refuses anything larger in magnitude than the float range, so
            // the conversion cannot become infinite.
            if (!q.number(d) || !(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return false;
            v = float(d);
            return true;
        };
        for (float& w : b.weights)
            if (!finite(w)) return fail(o, "a weight is not a finite number");
        for (int i = 0; i < 16; ++i)
            if (!finite(b.offset.data()[i])) return fail(o, "offset matrix is not 16 finite numbers");
        skin.bones.push_back(std::move(b));
        return true;
    }

    // References repeat whole objects; every object walked and every vertex and triangle made is paid
    // from one budget set by the file's size.
    bool spend(const Node& n, std::size_t amount) {
        // spent_ is never reset, so the budget covers every frame and mesh of the file together.
        spent_ += amount;
        if (spent_ <= budget_) return true;
        return fail(n, "references make more than " + std::to_string(budget_) +
                           " vertices, triangles and objects for a file of this size");
    }

    std::string folder_;
    std::size_t budget_, spent_ = 0;
    std::size_t frames_ = 0, vertices_ = 0, skinInfluences_ = 0;
    std::map<std::string, const Node*> named_;
    std::string error_;
};

// Depth-first: a frame's meshes get its world matrix, then its children take that matrix as their
// parent. world = local * parent, so a point passes through its own frame first. meshes and
// placements stay parallel, index for index.
void appendPlaced(const XFrame& f, const Matrix& parent, std::vector<const XMeshContainer*>& meshes,
                  std::vector<Matrix>& placements) {
    Matrix world = f.matrix * parent;
    for (const XMeshContainer& m : f.meshes) {
        meshes.push_back(&m);
        placements.push_back(world);
    }
    for (const XFrame& c : f.children)
        appendPlaced(c, world, meshes, placements);
}

} // namespace

// Re-aims the bones at a reordered mesh, given each new vertex's old number. Sorted (old, new)
// pairs let one old vertex land on several new vertices or on none. newToOld {3,1,3} gives (1,1),
// (3,0), (3,2): entries for old 3 become 0 and 2 with the same weight, and entries for old 2 drop.
XSkinInfo XSkinInfo::remapped(const std::vector<std::uint32_t>& newToOld) const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> oldToNew;
    oldToNew.reserve(newToOld.size());
    for (std::size_t i = 0; i < newToOld.size(); ++i)
        oldToNew.emplace_back(newToOld[i], std::uint32_t(i));
    std::sort(oldToNew.begin(), oldToNew.end());
    XSkinInfo out;
    out.maxWeightsPerVertex = maxWeightsPerVertex;
    out.maxWeightsPerFace = maxWeightsPerFace;
    for (const XSkinBone& b : bones) {
        XSkinBone& nb = out.bones.emplace_back();
        nb.name = b.name;
        nb.offset = b.offset;
        // Only as many entries as both lists hold are used.
        for (std::size_t k = 0; k < b.vertices.size() && k < b.weights.size(); ++k) {
            auto range = std::equal_range(oldToNew.begin(), oldToNew.end(), std::pair(b.vertices[k], 0u),
                                          [](const auto& a, const auto& c) { return a.first < c.first; });
            for (auto it = range.first; it != range.second; ++it) {
                nb.vertices.push_back(it->second);
                nb.weights.push_back(b.weights[k]);
            }
        }
    }
    return out;
}

namespace {

// Checks the 16-byte header: "xof ", four version bytes that are not read, four format bytes and
// four float-size bytes. Only the text format is accepted; then it parses and builds.
HRESULT parseXText(std::string_view text, const std::string& folder, XFileData& out, std::string& error) {
    if (text.size() < 16 || text.substr(0, 4) != "xof ") {
        error = "not an .x file (no 'xof ' header)";
        return D3DXERR_INVALIDDATA;
    }
    std::string_view format = text.substr(8, 4), floats = text.substr(12, 4);
    if (format == "bin ") {
        error = "binary .x files are not supported";
        return E_NOTIMPL;
    }
    if (format == "tzip" || format == "bzip") {
        error = "compressed .x files are not supported";
        return E_NOTIMPL;
    }
    if (format != "txt ") {
        error = "unknown .x format '" + std::string(format) + "'";
        return D3DXERR_INVALIDDATA;
    }
    if (floats != "0032" && floats != "0064") {
        error = "unknown float size in the .x header";
        return D3DXERR_INVALIDDATA;
    }
    // A zero byte anywhere rejects the text before parsing starts.
    if (std::memchr(text.data(), '\0', text.size())) {
        error = "text .x file holds a zero byte";
        return D3DXERR_INVALIDDATA;
    }
    std::vector<Node> top;
    // Line numbers count from 1 at the header's line, so messages match the file's lines.
    Parser parser(text.substr(16), 1);
    if (!parser.parseFile(top)) {
        error = parser.error();
        return D3DXERR_INVALIDDATA;
    }
    // The budget is set from the whole text, header included.
    Builder builder(top, folder, text.size());
    if (!builder.build(top, out)) {
        error = builder.error();
        // A failed build clears out, so no partial frames are returned.
        out = {};
        return D3DXERR_INVALIDDATA;
    }
    if (out.roots.empty()) {
        error = "no frame or mesh in the file";
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}

} // namespace

// Clears out first; only bad_alloc is caught, and it becomes E_OUTOFMEMORY with out emptied again.
HRESULT parseXFile(std::string_view text, const std::string& folder, XFileData& out, std::string& error) {
    out = {};
    try {
        return parseXText(text, folder, out, error);
    } catch (const std::bad_alloc&) {
        out = {};
        error = "out of memory while reading the model";
        return E_OUTOFMEMORY;
    }
}

// Reads the whole file into memory, refusing sizes over kXMaxFileBytes before allocating, and
// passes the file's folder on for texture names.
HRESULT loadXFile(const std::string& path, XFileData& out, std::string& error) {
    out = {};
    std::error_code ec;
    // A directory is refused with the file-not-found code.
    if (std::filesystem::is_directory(path, ec)) {
        error = "a folder, not a model file";
        return E_FILENOTFOUND;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return E_FILENOTFOUND;
    }
    in.seekg(0, std::ios::end);
    // The size comes from seeking to the end; a negative position means it could not be found.
    std::streamoff size = in.tellg();
    if (size < 0) {
        error = "cannot read the file's size";
        return E_FILENOTFOUND;
    }
    if (std::size_t(size) > kXMaxFileBytes) {
        error = "file too large (" + std::to_string(size) + " bytes)";
        return D3DXERR_INVALIDDATA;
    }
    in.seekg(0);
    std::string text(std::size_t(size), '\0');
    if (!in.read(text.data(), size)) {
        error = "cannot read the file";
        return E_FILENOTFOUND;
    }
    // The folder keeps its trailing slash and gets forward slashes, so resolveTexture can append a
    // subfolder and name directly: "models\\a.x" gives "models/". Without any slash it is empty.
    std::size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    for (char& c : folder)
        if (c == '\\') c = '/';
    return parseXFile(text, folder, out, error);
}

// Flattens every frame into one mesh: each mesh's vertices are moved by its world placement, its
// indices and material numbers are offset, and the materials are concatenated. The format is the
// union of all meshes' formats; components a mesh lacks keep the values its vertices already hold.
XMeshContainer mergeXMeshes(const XFileData& data) {
    std::vector<const XMeshContainer*> meshes;
    std::vector<Matrix> placements;
    for (const XFrame& f : data.roots)
        appendPlaced(f, Matrix(), meshes, placements);

    XMeshContainer out;
    bool anyMaterials = false;
    std::uint32_t format = MESHFMT_XYZ;
    for (const XMeshContainer* m : meshes) {
        anyMaterials = anyMaterials || !m->materials.empty();
        format |= m->mesh.format();
    }
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices, attributes;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const XMeshContainer& m = *meshes[i];
        const float* w = placements[i].data();
        // Normals go through the cofactor matrix (the inverse transpose up to scale) so scaling keeps them
        // across the surface.
        float cof[9] = {w[5] * w[10] - w[6] * w[9], w[6] * w[8] - w[4] * w[10], w[4] * w[9] - w[5] * w[8],
                        w[2] * w[9] - w[1] * w[10], w[0] * w[10] - w[2] * w[8], w[1] * w[8] - w[0] * w[9],
                        w[1] * w[6] - w[2] * w[5],  w[2] * w[4] - w[0] * w[6],  w[0] * w[5] - w[1] * w[4]};
        // With a first mesh of 100 vertices and 2 materials, the second mesh's index 0 becomes 100
        // and its attribute 1 becomes 3.
        std::uint32_t base = std::uint32_t(vertices.size()),
                      materialBase = std::uint32_t(out.materials.size());
        for (MeshVertex v : m.mesh.vertices()) {
            float p[3] = {v.position[0], v.position[1], v.position[2]};
            // The position is a row vector times the placement: column a of the upper 3x3, plus
            // the translation in w[12..14].
            for (int a = 0; a < 3; ++a)
                v.position[a] = p[0] * w[a] + p[1] * w[4 + a] + p[2] * w[8 + a] + w[12 + a];
            float n[3] = {v.normal[0], v.normal[1], v.normal[2]};
            float t[3];
            for (int a = 0; a < 3; ++a)
                t[a] = n[0] * cof[a * 3] + n[1] * cof[a * 3 + 1] + n[2] * cof[a * 3 + 2];
            // Renormalised because the cofactor matrix scales; a zero normal, as in a mesh without
            // normals, stays zero.
            float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            for (int a = 0; a < 3; ++a)
                v.normal[a] = l > 0 ? t[a] / l : 0.0f;
            vertices.push_back(v);
        }
        for (std::uint32_t idx : m.mesh.indices())
            indices.push_back(idx + base);
        // When any mesh has materials, a mesh without them gets one white material that all its
        // faces use. When none has, no materials are added and every attribute is zero.
        if (m.materials.empty() && anyMaterials) {
            XMaterial white;
            white.diffuse[0] = white.diffuse[1] = white.diffuse[2] = white.diffuse[3] = 1.0f;
            out.materials.push_back(white);
        } else {
            out.materials.insert(out.materials.end(), m.materials.begin(), m.materials.end());
        }
        // A mesh without materials maps every face to materialBase, whatever attribute it stored.
        for (std::uint32_t a : m.mesh.attributes())
            attributes.push_back(m.materials.empty() ? materialBase : a + materialBase);
        // The result takes the first non-empty mesh name.
        if (out.name.empty()) out.name = m.name;
    }
    out.mesh = Mesh(format, std::move(vertices), std::move(indices), std::move(attributes));
    // Adjacency of the merged mesh, built across the former mesh boundaries.
    out.adjacency = out.mesh.generateAdjacency(0.0f);
    return out;
}

// Loads, then merges; the merge has its own bad_alloc handler because parseXFile's has already
// returned by then.
HRESULT loadXMeshMerged(const std::string& path, XMeshContainer& out, std::string& error) {
    XFileData data;
    HRESULT hr = loadXFile(path, data, error);
    if (FAILED(hr)) return hr;
    try {
        out = mergeXMeshes(data);
    } catch (const std::bad_alloc&) {
        out = {};
        error = "out of memory while merging the model's meshes";
        return E_OUTOFMEMORY;
    }
    // A file whose frames hold no mesh loads without error but merges to zero faces, which is
    // refused here.
    if (out.mesh.faceCount() == 0) {
        error = "no mesh in the file";
        return D3DXERR_INVALIDDATA;
    }
    return S_OK;
}

} // namespace plat::dx
