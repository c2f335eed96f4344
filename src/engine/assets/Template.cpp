/*
 * Turns JSON object trees from the asset folder into live objects: templates, scenes and copies of
 * existing objects all end in one recursive node builder. Loaded templates sit in a process-wide
 * cache keyed by their path, and clearing it also raises a generation count that makes held
 * templates forget what they decoded. A build creates the root inactive, fills in fields,
 * components, overrides and children, ties up references, then makes the after-load calls, and
 * activation comes last. While a scene is open, references and after-load calls wait until its
 * end, so one root can refer to another. A cached template is read in full on its first build,
 * noted on its second, and replayed from those notes where possible from the third on.
 */
#include "engine/assets/Template.h"

#include "engine/assets/JsonText.h"
#include "engine/assets/Serialize.h"
#include "engine/assets/TemplatePrefetch.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Log.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>

namespace chiefdom {

namespace {

// A static inside the function is set up on first use, so code that runs during static
// initialisation can already ask for the root.
std::string& AssetRoot() {
    static std::string root = CHIEFDOM_ASSET_DIR;
    return root;
}

// The transparent comparator lets a string_view be looked up without making a string. Only files
// that parsed are entered, so a missing template is looked for again on the next load.
std::map<std::string, std::shared_ptr<const Template>, std::less<>>& Cache() {
    static std::map<std::string, std::shared_ptr<const Template>, std::less<>> cache;
    return cache;
}

// Counts templates within templates, not children: BuildNode hands children its own depth and only
// a nested template gets depth + 1. Depths 0 to 16 are built, 17 is an error, which ends a
// template that names itself.
constexpr int kMaxNesting = 16;

// Counts the clears of the resource cache: what was decoded before the last one is decoded again.
std::uint64_t& CacheGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

} // namespace

// The keys an object node may have, found in one pass over the node. "comment" is known and read by nobody.
struct TemplateBuilder::NodeKeys {
    // Null means the node lacks the key. The pointers lead into the JSON node itself, so a copy of
    // this struct is good only while that tree lives and stays unchanged.
    const nlohmann::json* name = nullptr;
    const nlohmann::json* tag = nullptr;
    const nlohmann::json* layer = nullptr;
    const nlohmann::json* active = nullptr;
    const nlohmann::json* position = nullptr;
    const nlohmann::json* rotation = nullptr;
    const nlohmann::json* scale = nullptr;
    const nlohmann::json* components = nullptr;
    const nlohmann::json* children = nullptr;
    const nlohmann::json* templatePath = nullptr;
    const nlohmann::json* overrides = nullptr;

    // Points each known key at its value; false for a key the node may not have.
    bool Take(const std::string& key, const nlohmann::json& value) {
        const nlohmann::json** slot = Slot(key);
        if (slot) *slot = &value;
        return slot || std::string_view(key) == "comment";
    }

private:
    const nlohmann::json** Slot(std::string_view k) {
        if (k == "name") return &name;
        if (k == "tag") return &tag;
        if (k == "layer") return &layer;
        if (k == "active") return &active;
        if (k == "position") return &position;
        if (k == "rotation") return &rotation;
        if (k == "scale") return &scale;
        if (k == "components") return &components;
        if (k == "children") return &children;
        if (k == "template") return &templatePath;
        if (k == "overrides") return &overrides;
        return nullptr;
    }
};

// A component node as its template's second build read it; `decoded` stays null for a node that is read as
// authored on every build.
struct DecodedComponentNode {
    // Set when the second build has dealt with the node, even if nothing could be kept; with
    // `decoded` null, later builds then go straight to the plain read instead of trying to record
    // again.
    bool recorded = false;
    const ComponentTypeInfo* info = nullptr;
    std::unique_ptr<DecodedComponent> decoded;
};

// An object node as its template's second build read it. `plain`: its keys and its own fields read without a
// fault, for a new object (not a nested template, whose root comes as that template builds it); only then is
// the rest kept and given to later builds. Its components and children follow the node's lists, entry for
// entry; they are laid out on the build that reaches them first and keep their places while the tree lives.
struct DecodedObject {
    // Set once the node's own fields have been read with notes on; a node whose build gave up
    // earlier stays unrecorded and is noted by a later build.
    bool recorded = false;
    bool plain = false;
    TemplateBuilder::NodeKeys keys;
    std::string tag;
    int layer = 0;
    Vector3 position{0.0f};
    Quaternion rotation = Quat::identity;
    Vector3 scale{1.0f};
    std::vector<DecodedComponentNode> components;
    std::vector<DecodedObject> children;
};

// What the builds of one cached template decoded, from its root down. The nodes belong to the template's own
// tree, which lives as long as this does. The first build reads it all as authored and keeps nothing, since
// many a template is built only once; the second notes what it decodes.
struct DecodedTemplate {
    // The cache generation these notes belong to; DecodedRootOf throws them away when it no longer
    // matches.
    std::uint64_t generation = 0;
    // Builds started since the notes were last emptied, counting those where the template is
    // nested in another.
    int builds = 0;
    DecodedObject root;
};

// LoadTemplate calls this for what it caches. A template put together on the spot, as in BuildJson
// or LoadScene, has no forms, so its build takes no notes and replays nothing.
void KeepDecodedForms(const Template& t) {
    if (t.decoded.forms) return;
    t.decoded.forms = std::make_shared<DecodedTemplate>();
    t.decoded.forms->generation = CacheGeneration();
}

namespace {
// Says how a build may use the notes, and counts it. With builds at 0 it returns null and leaves
// 1; the next call returns the root with nothing recorded, so that build takes notes; the one
// after finds them filled and replays. Call it once for each build, since each call moves the
// count.
DecodedObject* DecodedRootOf(const Template& t) {
    DecodedTemplate* forms = t.decoded.forms.get();
    if (!forms) return nullptr;
    // A template can be held by someone after the cache was cleared. Its notes are then dropped
    // here, and this build counts as a first one again.
    if (forms->generation != CacheGeneration()) {
        forms->root = DecodedObject();
        forms->builds = 0;
        forms->generation = CacheGeneration();
    }
    return forms->builds++ == 0 ? nullptr : &forms->root;
}

// A handle ("$object") names whatever object lives under its id when it is read, so a node that holds one
// anywhere is read as authored on every build.
bool HoldsHandle(const nlohmann::json& j) {
    if (j.is_object()) {
        if (j.contains("$object")) return true;
        for (const auto& v : j) if (HoldsHandle(v)) return true;
    } else if (j.is_array()) {
        for (const auto& v : j) if (HoldsHandle(v)) return true;
    }
    return false;
}

// The entries of `list` (a JSON array), laid out the first time.
template <class T>
T* EntriesFor(std::vector<T>& entries, const nlohmann::json& list) {
    // Resizing happens only on the first visit, as a template's list keeps its length. Callers up
    // the recursion hold pointers into these vectors, so a later resize would leave them dangling.
    if (entries.size() != list.size()) entries.resize(list.size());
    return entries.data();
}
} // namespace

namespace {

// Gives null for a part that is empty or not wholly a number, as in "#2//0" or "#2x", and for a
// child that does not exist. The caller must have checked for the leading '#', which is cut off
// unseen.
GameObject* FindByIndexPath(GameObject& root, std::string_view path) {
    // "#2/0": child 2 of the root, then its child 0. "#" alone is the root.
    path.remove_prefix(1);
    Transform* cur = &root.transform();
    while (!path.empty()) {
        size_t slash = path.find('/');
        // strtol needs terminated text, which a view into the middle of the path does not give.
        std::string part(path.substr(0, slash));
        char* end = nullptr;
        long i = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0') return nullptr;
        cur = cur->GetChild(static_cast<int>(i));
        if (!cur) return nullptr;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return &cur->gameObject();
}

// Assigns the references gathered while reading, once the objects they name exist. A failure is
// logged and counted and the rest still go on. The list is emptied at the end, so a second call
// does nothing.
void ResolveRefs(LoadContext& ctx, const std::function<GameObject*(std::string_view)>& find) {
    for (auto& r : ctx.refs) {
        GameObject* g = find(r.path);
        if (!g) {
            LogError(ctx.file + ": " + r.where + ": reference '@" + r.path + "' names no object in the template");
            ++ctx.errors;
            continue;
        }
        if (!r.assign(g)) {
            LogError(ctx.file + ": " + r.where + ": object '@" + r.path + "' lacks the component this field needs");
            ++ctx.errors;
        }
    }
    ctx.refs.clear();
}

// An empty path is the root itself, a leading '#' goes by child indices, and anything else is a
// path of names searched from the root.
GameObject* FindInTemplate(GameObject* root, std::string_view path) {
    if (!root) return nullptr;
    if (path.empty()) return root;
    if (path.front() == '#') return FindByIndexPath(*root, path);
    Transform* t = root->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

// Takes down every component before the first call, because OnAfterLoad may add or destroy
// components and objects; after that the raw pointers in `built` are not touched again. A
// component gone by its turn is skipped by the null test. Index 0 is left out, as in Snapshot.
void CallAfterLoad(const std::vector<GameObject*>& built) {
    std::vector<Ref<Component>> comps;
    for (GameObject* g : built)
        for (size_t i = 1; i < g->components().size(); ++i) comps.emplace_back(g->components()[i].get());
    for (auto& c : comps)
        if (c) c->OnAfterLoad();
}

// A file read ahead is taken as it was read; its faults are logged here, when it is asked for, as if it had
// been read now.
std::optional<nlohmann::json> ParseFile(const std::string& file, bool logMissing, bool* mayHoldHandles = nullptr) {
    auto ready = TemplatePrefetch::Take(file);
    std::optional<std::string> text;
    if (!ready) text = Assets::ReadFile(file);
    std::optional<nlohmann::json> tree;
    // Missing is told apart from empty: the test is on the optional, so an empty file goes on to
    // the parser. `logMissing` silences only this message, not a syntax fault.
    if (ready ? ready->kind == TemplatePrefetch::Result::Kind::Missing : !text) {
        if (logMissing) LogError("Template file not found: " + file);
    } else {
        try {
            // A fault met while reading ahead is thrown again here, so both routes end in the same
            // handler and the same message.
            if (ready && ready->error) std::rethrow_exception(ready->error);
            tree = ready ? std::move(ready->tree) : ParseJsonText(*text);
            // Reached only when parsing succeeded; otherwise the caller's value stays as it was.
            if (mayHoldHandles) *mayHoldHandles = ready ? ready->mayHoldHandles : JsonTextMayHoldHandles(*text);
        } catch (const nlohmann::json::exception& e) {
            // A syntax fault, or a number no double holds (1e999): either way the file is not read.
            LogError(file + ": not valid JSON: " + e.what());
        }
    }
    // Only a file read here is passed on, with null if it was missing or faulty.
    if (!ready) TemplatePrefetch::Follow(file, tree ? &*tree : nullptr);
    return tree;
}

} // namespace

// Joins the open scopes into a path such as "/children/2/components/0"; with no scope open it is
// "/".
std::string LoadContext::Where() const {
    std::string w;
    for (const Segment& p : path) {
        w += '/';
        if (p.isIndex) w += std::to_string(p.index);
        else w += p.name;
    }
    return w.empty() ? "/" : w;
}

// Counts and keeps the problem even when `quiet` holds back the log. The kept text drops the
// leading slash, as in "children/2: expected an object", but a fault at the root keeps its "/".
void LoadContext::Error(std::string_view message) {
    ++errors;
    const std::string where = Where();
    problems.push_back((where.size() > 1 ? where.substr(1) : where) + ": " + std::string(message));
    if (!quiet) LogError(file + ": " + Where() + ": " + std::string(message));
}

// The reverse of FindByIndexPath. It climbs from the target and collects sibling indices, so for
// child 0 of child 2 it gathers 0, 2 and writes them backwards as "#2/0". The root itself gives
// "#".
std::string IndexPathOf(const GameObject& target, const GameObject& root) {
    std::vector<int> indices;
    const Transform* t = &target.transform();
    while (t && t != &root.transform()) {
        indices.push_back(t->GetSiblingIndex());
        t = t->parent();
    }
    // The climb ran past the top, so the target is not under `root`. Test for this empty result
    // before using it as a reference, since FindInTemplate takes an empty path for the root.
    if (!t) return {};
    std::string out = "#";
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (out.size() > 1) out += "/";
        out += std::to_string(*it);
    }
    return out;
}

namespace {

// An object key read as T, or `fallback` when it is absent; of another type it is an error (when there is a
// context to report it in) and reads as `fallback` too, so a malformed file never throws.
template <class T>
T ValueOr(const nlohmann::json* it, const char* key, T fallback, LoadContext* ctx = nullptr) {
    if (!it) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) return it->template get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) return it->template get<std::string>();
    } else {
        // Negative numbers, fractions and values too large for T fall through to the fallback: for
        // a 32-bit T, 4294967296 is refused rather than wrapped to 0.
        if (it->is_number_unsigned() && it->template get<std::uint64_t>() <= std::numeric_limits<T>::max())
            return static_cast<T>(it->template get<std::uint64_t>());
    }
    if (ctx) {
        LoadContext::Scope s(*ctx, key);
        // Only bool and string reads are given a context here, so two messages are enough; a
        // number read with one would need its own.
        ctx->Error(std::is_same_v<T, bool> ? "expected true or false" : "expected a text");
    }
    return fallback;
}

// Looks the key up by itself, for callers without a NodeKeys. A node that is no object gives the
// fallback too, so they need not check first.
template <class T>
T KeyOr(const nlohmann::json& node, const char* key, T fallback, LoadContext* ctx = nullptr) {
    if (!node.is_object()) return fallback;
    auto it = node.find(key);
    return ValueOr(it == node.end() ? nullptr : &*it, key, std::move(fallback), ctx);
}

// Layers may be renamed while the game runs, so a name is looked up on every build.
void ApplyLayer(GameObject& g, const nlohmann::json& l, LoadContext& ctx) {
    // An unknown name leaves the object's layer as it was and counts as an error. A layer given in
    // another form goes through the general decoder.
    LoadContext::Scope s(ctx, "layer");
    if (l.is_string()) {
        int layer = LayerMask::NameToLayer(l.get<std::string>());
        if (layer < 0) ctx.Error("no layer named '" + l.get<std::string>() + "'");
        else g.layer = layer;
    } else {
        Decode(l, g.layer, ctx);
    }
}

} // namespace

// Absent or malformed numbers read as 0, without an error. The cast gives null both when nothing
// was resolved and when the id belongs to something other than a GameObject.
GameObject* detail::ResolveHandleObject(const nlohmann::json& j) {
    ObjectId id{KeyOr<std::uint32_t>(j, "$object", 0u), KeyOr<std::uint32_t>(j, "$generation", 0u)};
    return dynamic_cast<GameObject*>(ResolveObject(id));
}

// ---- asset folder ----

const std::string& Assets::Root() { return AssetRoot(); }
// Cache keys are relative paths, so after a change of root the same key means another file;
// without the clear, templates of the old folder would still be handed out.
void Assets::SetRoot(std::string root) {
    AssetRoot() = std::move(root);
    Resources::ClearCache();
}
std::string Assets::PathOf(std::string_view relative) { return AssetRoot() + "/" + std::string(relative); }

// Binary mode keeps the bytes as they are on disk. Nothing is returned only when the file cannot
// be opened; an empty file gives an empty string.
std::optional<std::string> Assets::ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- resources ----

static PrefabRef LoadTemplate(std::string_view path, bool logMissing) {
    auto& cache = Cache();
    // On a hit the file is not looked at, so changes on disk show only after ClearCache.
    if (auto it = cache.find(path); it != cache.end()) return PrefabRef(it->second, std::string(path));
    std::string file = Assets::PathOf("Resources/" + std::string(path) + ".json");
    // Starts with the cautious answer, which makes the recording build search component nodes for
    // handles; ParseFile overwrites it once the text is parsed.
    bool mayHoldHandles = true;
    auto json = ParseFile(file, logMissing, &mayHoldHandles);
    // Nothing is cached for a missing or faulty file, so a file that appears or is mended later is
    // found without clearing the cache.
    if (!json) return {};
    auto t = std::make_shared<Template>();
    t->path = std::string(path);
    t->file = file;
    t->root = std::move(*json);
    t->mayHoldHandles = mayHoldHandles;
    KeepDecodedForms(*t);
    cache.emplace(std::string(path), t);
    return PrefabRef(t, std::string(path));
}

PrefabRef Resources::Load(std::string_view path) { return LoadTemplate(path, true); }
// Differs from Load only in not logging a missing file; a file that is there but does not parse is
// logged by both.
PrefabRef Resources::TryLoad(std::string_view path) { return LoadTemplate(path, false); }

std::optional<std::string> Resources::LoadText(std::string_view path) {
    std::string base = Assets::PathOf("Resources/" + std::string(path));
    // The ".txt" form wins if both exist: "notes" tries notes.txt, then a file named just notes,
    // which also lets callers give the full name with another extension.
    if (auto t = Assets::ReadFile(base + ".txt")) return t;
    return Assets::ReadFile(base);
}

std::vector<std::string> Resources::ListTemplates() {
    return ListTemplates((std::filesystem::path(Assets::Root()) / "Resources").string());
}

std::vector<std::string> Resources::ListTemplates(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    const fs::path base(folder);
    std::error_code ec;
    // The error_code forms keep the walk from throwing on file system errors: a folder that does
    // not exist gives an empty list, and a fault midway ends the walk with what was found so far.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || it->path().extension() != ".json") continue;
        // Gives the form Load expects, with forward slashes and no extension: "units/scout.json"
        // below the folder becomes "units/scout".
        paths.push_back(it->path().lexically_relative(base).replace_extension().generic_string());
    }
    // Directory order is unspecified, so sorting makes the result the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Files read ahead are dropped as well, or the next load could get contents from before the clear.
// Raising the generation reaches templates that someone still holds after they have left the
// cache.
void Resources::ClearCache() {
    TemplatePrefetch::Drop();
    Cache().clear();
    ++CacheGeneration();
}

// ---- building ----

GameObject* TemplateBuilder::Build(const Template& t, Transform* parent, bool deferActivation,
                                   const Vector3* position, const Quaternion* rotation) {
    LoadContext ctx;
    ctx.file = t.file;
    ctx.mayHoldHandles = t.mayHoldHandles;
    std::vector<GameObject*> built;
    // A null root marks this node as the top of a tree. `built` gathers each object created below
    // it, nested templates included, for the after-load calls.
    GameObject* root = BuildNode(t.root, parent, ctx, nullptr, built, 0, DecodedRootOf(t));
    errors_ += ctx.errors;
    if (!root) return nullptr;
    // Placed after the build, so a given position or rotation wins over the authored one, and
    // before the after-load calls, which outside a scene already see the final place.
    if (position) root->transform().SetPosition(*position);
    if (rotation) root->transform().SetRotation(*rotation);
    bool authoredActive = KeyOr(t.root, "active", true);
    // Inside a scene the references are still open, so after-load calls wait for EndScene and the
    // caller activates the root.
    if (scene_) {
        sceneBuilt_.insert(sceneBuilt_.end(), built.begin(), built.end());
        return root;
    }
    CallAfterLoad(built);
    // The after-load calls come before activation. With `deferActivation` the root stays inactive
    // whatever was authored, and the caller must activate it.
    if (!deferActivation && authoredActive) root->SetActive(true);
    return root;
}

// Builds from a temporary template without notes. `file` need not name a real file, it only labels
// messages; CopyObject passes "copy of" and a name.
GameObject* TemplateBuilder::BuildJson(const nlohmann::json& node, const std::string& file, Transform* parent,
                                       bool deferActivation) {
    Template t;
    t.file = file;
    t.root = node;
    return Build(t, parent, deferActivation);
}

// Builds one node and everything under it. `root` is null for the top of a tree and is passed down
// to children otherwise; `known` is this node's place in the notes, or null when none are used.
// Null comes back if the node could not be built, and the parent then carries on with its next
// child.
GameObject* TemplateBuilder::BuildNode(const nlohmann::json& node, Transform* parent, LoadContext& ctx,
                                       GameObject* root, std::vector<GameObject*>& built, int depth,
                                       DecodedObject* known) {
    if (!node.is_object()) {
        ctx.Error("expected an object");
        return nullptr;
    }
    if (depth > kMaxNesting) {
        ctx.Error("templates nest too deeply (a template that contains itself?)");
        return nullptr;
    }
    // At most one of `note` and `replay` applies: the second build finds nothing recorded and
    // takes notes, later ones replay if the node was plain. A recorded node that was not plain is
    // read in full again, yet its components and children may still replay.
    DecodedObject* note = known && !known->recorded ? known : nullptr;
    const bool replay = known && known->plain;
    // Compared again before components and children are read, so only faults in this node's own
    // keys and fields keep it from being plain.
    const int errorsBefore = ctx.errors;
    NodeKeys keys;
    if (replay) {
        keys = known->keys;
    } else {
        for (auto it = node.begin(); it != node.end(); ++it)
            if (!keys.Take(it.key(), it.value())) ctx.Error("unknown object key '" + it.key() + "'");
    }

    const bool isRoot = root == nullptr;
    GameObject* g = nullptr;
    if (const nlohmann::json* tp = keys.templatePath) {
        LoadContext::Scope s(ctx, "template");
        if (!tp->is_string()) {
            ctx.Error("expected a template path");
            return nullptr;
        }
        // Loaded quietly because the error below also says which node asked for it.
        PrefabRef nested = Resources::TryLoad(tp->get<std::string>());
        if (!nested) {
            ctx.Error("template '" + tp->get<std::string>() + "' not found");
            return nullptr;
        }
        // The nested template gets its own context, so its faults are reported under its own file
        // and its '@' paths start from its own root, not from the outer tree.
        LoadContext inner;
        inner.file = nested.get()->file;
        inner.mayHoldHandles = nested.get()->mayHoldHandles;
        std::vector<GameObject*> innerBuilt;
        g = BuildNode(nested.get()->root, parent, inner, nullptr, innerBuilt, depth + 1, DecodedRootOf(*nested.get()));
        if (g) ResolveRefs(inner, [g](std::string_view p) { return FindInTemplate(g, p); });
        ctx.errors += inner.errors;
        if (!g) return nullptr;
        // Joined to the outer list, or the nested components would miss their after-load calls.
        built.insert(built.end(), innerBuilt.begin(), innerBuilt.end());
        // The nested root keeps its own authored activity unless this node says otherwise.
        bool nestedActive = KeyOr(nested.get()->root, "active", true);
        // A root waits for Build or its caller to activate it, even when it comes from a nested
        // template.
        if (isRoot) g->SetActive(false);
        else g->SetActive(ValueOr(keys.active, "active", nestedActive, &ctx));
    } else {
        std::string name = ValueOr(keys.name, "name", std::string("GameObject"), &ctx);
        bool active = ValueOr(keys.active, "active", true, &ctx);
        // With the root created inactive, children can take their authored state at once and still
        // stay inactive in the tree until everything is filled in.
        g = &world_.CreateGameObject(name, parent, isRoot ? false : active);
        built.push_back(g);
    }
    GameObject* treeRoot = isRoot ? g : root;

    if (replay) {
        Transform& tr = g->transform();
        if (keys.tag) g->tag = known->tag;
        if (keys.layer) {
            // A named layer is looked up even in a replay; only a layer given in another form uses
            // the noted number.
            if (keys.layer->is_string()) ApplyLayer(*g, *keys.layer, ctx);
            else g->layer = known->layer;
        }
        if (keys.position) tr.SetLocalPosition(known->position);
        if (keys.rotation) tr.SetLocalRotation(known->rotation);
        if (keys.scale) tr.SetLocalScale(known->scale);
    } else {
        ApplyObjectFields(*g, keys, ctx, note);
    }
    // Noted before the components run. The kept keys point into the template's own tree, which
    // lives as long as the notes.
    if (note) {
        note->recorded = true;
        note->plain = ctx.errors == errorsBefore && !keys.templatePath;
        note->keys = keys;
    }
    // The order matters. Components come first, so an override can change one this node just
    // added; children come last, so override paths reach only the children a nested template
    // brought, not those listed on this node.
    if (const nlohmann::json* c = keys.components) {
        LoadContext::Scope s(ctx, "components");
        AddComponents(*g, *c, ctx, known);
    }
    if (const nlohmann::json* o = keys.overrides) {
        LoadContext::Scope s(ctx, "overrides");
        ApplyOverrides(*g, *o, ctx);
    }
    if (const nlohmann::json* ch = keys.children) {
        LoadContext::Scope s(ctx, "children");
        if (!ch->is_array()) {
            ctx.Error("expected a list of objects");
        } else {
            DecodedObject* children = known ? EntriesFor(known->children, *ch) : nullptr;
            for (size_t i = 0; i < ch->size(); ++i) {
                LoadContext::Scope si(ctx, i);
                // Depth is passed on unchanged, so a deep tree of plain children does not use up
                // the nesting limit.
                BuildNode((*ch)[i], &g->transform(), ctx, treeRoot, built, depth, children ? &children[i] : nullptr);
            }
        }
    }
    if (isRoot) {
        // Only a scene's own roots hand their references to the scene. A nested template has a
        // depth above 0 and resolves its references within itself, even while a scene is open.
        if (scene_ && depth == 0) {
            for (auto& r : ctx.refs) scene_->refs.push_back(std::move(r));
            ctx.refs.clear();
        } else {
            ResolveRefs(ctx, [g](std::string_view p) { return FindInTemplate(g, p); });
        }
    }
    return g;
}

TemplateBuilder::TemplateBuilder(World& world) : world_(world) {}
TemplateBuilder::~TemplateBuilder() = default;

// From here until EndScene, Build hands over its references and after-load calls instead of
// finishing them itself.
void TemplateBuilder::BeginScene(const std::string& file) {
    scene_ = std::make_unique<LoadContext>();
    scene_->file = file;
    sceneBuilt_.clear();
}

// Does nothing unless a scene was begun. References are assigned first and after-load calls
// follow, so OnAfterLoad can use references to other roots.
void TemplateBuilder::EndScene() {
    if (!scene_) return;
    World& w = world_;
    ResolveRefs(*scene_, [&w](std::string_view p) -> GameObject* {
        size_t slash = p.find('/');
        std::string_view first = p.substr(0, slash);
        // Root names may repeat, so the search goes on until a root of that name also has the rest
        // of the path: with two roots "Camp", "Camp/Fire" finds the one that has a Fire. A bare
        // "Camp" takes the first. Roots that were in the world before the scene are searched too.
        for (Transform* r : w.roots()) {
            if (r->gameObject().name != first) continue;
            if (slash == std::string_view::npos) return &r->gameObject();
            if (Transform* t = r->Find(p.substr(slash + 1))) return &t->gameObject();
        }
        return nullptr;
    });
    errors_ += scene_->errors;
    // Scene mode ends before the callbacks run; the error count has to be taken over first, as it
    // goes with the context.
    scene_.reset();
    CallAfterLoad(sceneBuilt_);
    sceneBuilt_.clear();
}

void TemplateBuilder::ApplyObjectFields(GameObject& g, const NodeKeys& node, LoadContext& ctx, DecodedObject* note) {
    // A new object already has this name; the line matters for a nested template, whose root is
    // renamed by the node that uses it.
    if (const nlohmann::json* n = node.name; n && n->is_string()) g.name = n->get_ref<const std::string&>();
    if (const nlohmann::json* t = node.tag) {
        LoadContext::Scope s(ctx, "tag");
        Decode(*t, g.tag, ctx);
        if (note) note->tag = g.tag;
    }
    if (const nlohmann::json* l = node.layer) {
        ApplyLayer(g, *l, ctx);
        if (note) note->layer = g.layer;
    }
    Transform& tr = g.transform();
    if (const nlohmann::json* p = node.position) {
        LoadContext::Scope s(ctx, "position");
        // Decoding starts from the present value, which for a nested template is the one it was
        // built with.
        Vector3 v = tr.localPosition();
        Decode(*p, v, ctx);
        tr.SetLocalPosition(v);
        if (note) note->position = v;
    }
    if (const nlohmann::json* r = node.rotation) {
        LoadContext::Scope s(ctx, "rotation");
        Quaternion q = tr.localRotation();
        Decode(*r, q, ctx);
        tr.SetLocalRotation(q);
        if (note) note->rotation = q;
    }
    if (const nlohmann::json* sc = node.scale) {
        LoadContext::Scope s(ctx, "scale");
        Vector3 v = tr.localScale();
        // A bare number scales all axes alike: 2 gives (2, 2, 2).
        if (sc->is_number()) v = Vector3(sc->get<float>());
        else Decode(*sc, v, ctx);
        tr.SetLocalScale(v);
        if (note) note->scale = v;
    }
}

// Adds the listed components in order. A faulty entry is reported and left out, and the others are
// still added.
void TemplateBuilder::AddComponents(GameObject& g, const nlohmann::json& list, LoadContext& ctx,
                                    DecodedObject* object) {
    if (!list.is_array()) {
        ctx.Error("expected a list of components");
        return;
    }
    DecodedComponentNode* entries = object ? EntriesFor(object->components, list) : nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        LoadContext::Scope s(ctx, i);
        const auto& cj = list[i];
        DecodedComponentNode* known = entries ? &entries[i] : nullptr;
        if (known && known->decoded) {
            std::unique_ptr<Component> c = known->info->create();
            // If the replay reports false, the notes for this entry are dropped and later builds
            // read it as authored. The component is added either way.
            if (!known->info->replay(*c, *known->decoded, cj, ctx)) known->decoded.reset();
            g.AddComponent(std::move(c));
            continue;
        }
        auto typeKey = cj.is_object() ? cj.find("type") : cj.end();
        if (typeKey == cj.end() || !typeKey->is_string()) {
            ctx.Error("a component needs a \"type\"");
            continue;
        }
        const std::string& type = typeKey->get_ref<const std::string&>();
        const ComponentTypeInfo* info = ComponentRegistry::Find(type);
        if (!info) {
            ctx.Error("unknown component type '" + type + "'");
            continue;
        }
        std::unique_ptr<Component> c = info->create();
        Component& ref = *c;
        // The notes are taken only once, only for types that can record, and not for a node with a
        // handle, whose target may differ on each build. The flag from the file's text spares the
        // search in files that cannot hold one.
        if (known && !known->recorded && info->record && !(ctx.mayHoldHandles && HoldsHandle(cj))) {
            known->recorded = true;
            known->info = info;
            known->decoded = info->record(ref, cj, ctx);
        } else {
            if (known) known->recorded = true;
            info->read(ref, cj, ctx);
        }
        // The fields are filled in before the object takes the component over; `ref` stays valid
        // because only the ownership moves.
        g.AddComponent(std::move(c));
    }
}

// Changes fields of components that already exist and never adds one. Each key names its target,
// and a bad key is reported without stopping the others.
void TemplateBuilder::ApplyOverrides(GameObject& g, const nlohmann::json& overrides, LoadContext& ctx) {
    if (!overrides.is_object()) {
        ctx.Error("expected an object of \"[path:]Type\" keys");
        return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        LoadContext::Scope s(ctx, it.key());
        const std::string& key = it.key();
        // Splits at the last colon: "Body/Arm:Health" gives path "Body/Arm" and type "Health", so
        // object names may hold colons themselves. Without a colon the whole key is the type and
        // the target is this object.
        size_t colon = key.rfind(':');
        std::string path = colon == std::string::npos ? "" : key.substr(0, colon);
        std::string type = colon == std::string::npos ? key : key.substr(colon + 1);
        GameObject* target = &g;
        if (!path.empty()) {
            Transform* t = g.transform().Find(path);
            target = t ? &t->gameObject() : nullptr;
        }
        if (!target) {
            ctx.Error("no child '" + path + "' to override");
            continue;
        }
        const ComponentTypeInfo* info = ComponentRegistry::Find(type);
        Component* comp = nullptr;
        // The type must match exactly, so a component of a derived class is not taken for its
        // base. If an object has several of the type, the first is changed. An unregistered type
        // name ends in the same error as an absent component.
        if (info)
            for (const auto& c : target->components())
                if (typeid(*c) == *info->type) {
                    comp = c.get();
                    break;
                }
        if (!comp) {
            ctx.Error("object '" + target->name + "' has no component '" + type + "' to override");
            continue;
        }
        // The reader knows "type" as the component's own key, so the fields are read as authored.
        info->read(*comp, it.value(), ctx);
    }
}

// ---- instantiation ----

namespace {
GameObject* InstantiateTemplate(const PrefabRef& prefab, Transform* parent, const Vector3* position,
                                const Quaternion* rotation) {
    if (!prefab) {
        LogError("Instantiate: the template is missing");
        return nullptr;
    }
    // Without a parent there must be a current world, since the pointer is dereferenced unchecked.
    World& w = parent ? parent->world() : *World::current();
    TemplateBuilder b(w);
    // Activation is deferred so that the object bears its "(Clone)" name by the time it becomes
    // active. The after-load calls run inside Build and still see the authored name.
    GameObject* g = b.Build(*prefab.get(), parent, true, position, rotation);
    if (!g) return nullptr;
    g->name += "(Clone)";
    if (KeyOr(prefab.get()->root, "active", true)) g->SetActive(true);
    return g;
}
} // namespace

GameObject* Instantiate(const PrefabRef& prefab, Transform* parent) {
    return InstantiateTemplate(prefab, parent, nullptr, nullptr);
}

GameObject* Instantiate(const PrefabRef& prefab, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    return InstantiateTemplate(prefab, parent, &position, &rotation);
}

namespace {
// Writes a live object in the form BuildNode reads. Objects from nested templates are written out
// in full like any others, with no "template" key, so the copy depends on no file.
nlohmann::json Snapshot(const GameObject& g, SaveContext& ctx) {
    nlohmann::json node;
    node["name"] = g.name;
    node["tag"] = g.tag;
    // Written as a number, so the copy needs no lookup by name and a renamed layer does not
    // matter.
    node["layer"] = g.layer;
    node["active"] = g.activeSelf();
    const Transform& t = g.transform();
    Encode(t.localPosition(), node["position"], ctx);
    Encode(t.localRotation(), node["rotation"], ctx);
    Encode(t.localScale(), node["scale"], ctx);
    nlohmann::json comps = nlohmann::json::array();
    // Index 0 is passed over here; the transform is covered by the position, rotation and scale
    // above.
    for (size_t i = 1; i < g.components().size(); ++i) {
        const Component& c = *g.components()[i];
        const ComponentTypeInfo* info = ComponentRegistry::Find(typeid(c));
        // An unregistered component cannot be written, so it is logged and left out while the rest
        // of the object is still copied.
        if (!info) {
            LogError("Instantiate: component on '" + g.name + "' has no registered type and is not copied");
            continue;
        }
        nlohmann::json cj;
        cj["type"] = info->name;
        info->write(c, cj, ctx);
        comps.push_back(std::move(cj));
    }
    node["components"] = std::move(comps);
    nlohmann::json children = nlohmann::json::array();
    for (Transform* c : t.children()) children.push_back(Snapshot(c->gameObject(), ctx));
    node["children"] = std::move(children);
    return node;
}
} // namespace

namespace {
GameObject* CopyObject(const GameObject& original, Transform* parent, const Vector3* position,
                       const Quaternion* rotation) {
    SaveContext sctx{&original};
    nlohmann::json node = Snapshot(original, sctx);
    const bool active = original.activeSelf();
    // Without a parent the copy becomes a root in the original's world, even if the original has a
    // parent.
    World& w = parent ? parent->world() : original.world();
    TemplateBuilder b(w);
    GameObject* g = b.BuildJson(node, "copy of " + original.name, parent, true);
    if (!g) return nullptr;
    g->name = original.name + "(Clone)";
    // Here the placement comes after BuildJson and thus after the after-load calls, unlike for a
    // template, but still before activation.
    if (position) g->transform().SetPosition(*position);
    if (rotation) g->transform().SetRotation(*rotation);
    if (active) g->SetActive(true);
    return g;
}
} // namespace

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    return CopyObject(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    return CopyObject(original, parent, &position, &rotation);
}

// Builds each entry of "objects" as a root. False can mean that nothing was built, because the
// file was unreadable or had no list, or that the scene was built with errors; in the second case
// the objects stay in the world.
bool LoadScene(World& world, std::string_view scenePath) {
    std::string file = Assets::PathOf(std::string(scenePath) + ".json");
    auto json = ParseFile(file, true);
    if (!json) return false;
    if (!json->is_object() || !json->contains("objects") || !(*json)["objects"].is_array()) {
        LogError(file + ": a scene needs an \"objects\" list");
        return false;
    }
    const auto& list = (*json)["objects"];
    std::vector<GameObject*> roots;
    std::vector<GameObject*> toActivate;
    TemplateBuilder b(world);
    b.BeginScene(file);
    for (size_t i = 0; i < list.size(); ++i) {
        // Scene-wide references ("@Root/Child") resolve once every root exists.
        Template t;
        t.file = file;
        t.root = list[i];
        GameObject* g = b.Build(t, nullptr, true);
        // A root that fails is left out, and its error is counted in the builder.
        if (!g) continue;
        roots.push_back(g);
        if (KeyOr(list[i], "active", true)) toActivate.push_back(g);
    }
    // Must come before activation, so that objects wake with their references set and their
    // after-load calls done.
    b.EndScene();
    world.ActivateTogether(toActivate);
    return b.errors() == 0;
}

} // namespace chiefdom
