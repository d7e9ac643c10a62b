// Drawings that come from and go to DXF files, driven through the automation members only:
// what the file says drives the answers, and a saved drawing opened again answers the same.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "dxf/atomic_file.h"
#include "dxf/dxf_store.h"
#include "dxf/sample_files.h"
#include "host/drawing_test_support.h"

namespace drawing_test {
namespace {

using ::testing::HasSubstr;

const char* const kKinds[] = {"Point_Elevation", "Pos_Information", "Linye_Information",
                              "Custom_Information_01", "Custom_Information_02"};
const double pi = 3.1415926535898;

std::string text(const Variant& v) {
    return v.isEmpty() ? "" : v.toText();
}

// What the members say about a drawing: its variables, active layout and layer, every block
// definition's entities, and every layout's entities with their layer and visibility
// (references with their scales, attribute values and annotation XData).
std::vector<std::string> describe(const ObjectRef& doc) {
    std::vector<std::string> out;
    out.push_back("TEXTSIZE " + text(doc->call("GetVariable", {"TEXTSIZE"})));
    out.push_back("WORLDUCS " + text(doc->call("GetVariable", {"WORLDUCS"})));
    out.push_back("layout " + text(obj(doc->get("ActiveLayout"))->get("Name")));
    out.push_back("layer " + text(obj(doc->get("ActiveLayer"))->get("Name")));
    auto entity = [&](const std::string& where, const ObjectRef& e) {
        std::string line = where + " " + text(e->get("ObjectName")) + " " + text(e->get("Layer")) +
                           (e->get("Visible").toBool() ? "" : " hidden");
        if (text(e->get("ObjectName")) == "AcDbBlockReference") {
            const std::string name = text(e->get("Name"));
            line += " " + name;
            for (const char* s : {"XScaleFactor", "YScaleFactor", "ZScaleFactor"})
                line += " " + text(e->get(s));
            if (e->get("HasAttributes").toBool()) {
                const Variant attributes = e->call("GetAttributes");
                for (const auto& a : attributes.toArray().items)
                    line += " [" + text(obj(a)->get("TextString")) + "]";
            }
            std::vector<Variant> args{Variant("xDataOf" + name), Variant(), Variant()};
            e->callInOut("GetXData", args);
            if (!args[2].isEmpty())
                for (const auto& v : args[2].toArray().items)
                    line += " " + text(v);
        }
        out.push_back(line);
    };
    for (const auto& b : obj(doc->get("Blocks"))->items()) {
        const std::string name = text(obj(b)->get("Name"));
        if (name.rfind("*", 0) == 0 || name.rfind("$", 0) == 0)
            continue;  // the layouts' spaces follow below
        for (const auto& e : obj(b)->items())
            entity("block " + name, obj(e));
    }
    for (const auto& l : obj(doc->get("Layouts"))->items())
        for (const auto& e : obj(obj(l)->get("Block"))->items())
            entity("in " + text(obj(l)->get("Name")), obj(e));
    return out;
}

ObjectRef firstPaperSpace(const ObjectRef& doc) {
    for (const auto& l : obj(doc->get("Layouts"))->items())
        if (text(obj(l)->get("Name")) != "Model") return obj(obj(l)->get("Block"));
    ADD_FAILURE() << "no paper-space layout";
    return nullptr;
}

// The five definitions (attribute, circle, hatch bounded by entities that are then deleted),
// a reference of each with its attribute and XData, alternately in model space and the first
// paper space, on a layer of their own, the last one invisible.
void addAnnotations(const ObjectRef& doc) {
    obj(doc->get("Layers"))->call("Add", {"Marks"});
    ObjectRef model = obj(doc->get("ModelSpace"));
    ObjectRef paper = firstPaperSpace(doc);
    int n = 0;
    for (const char* kind : kKinds) {
        ObjectRef def = obj(obj(doc->get("Blocks"))->call("Add", {P(0, 0, 0), kind}));
        const std::string tag = "TAG" + std::to_string(n);
        obj(def->call("AddAttribute", {2.5, 8, "Value:", P(5, -3.75, 0), tag.c_str(), "-"}))
            ->put("Alignment", 9);
        def->call("AddCircle", {P(0, 0, 0), 2.5});
        ObjectRef arc = obj(model->call("AddArc", {P(0, 0, 0), 2.5, 0.0, pi / 2}));
        ObjectRef l1 = obj(model->call("AddLine", {arc->get("endPoint"), P(0, 0, 0)}));
        ObjectRef l2 = obj(model->call("AddLine", {P(0, 0, 0), arc->get("startPoint")}));
        ObjectRef hatch = obj(def->call("AddHatch", {1, "SOLID", true}));
        hatch->call("AppendOuterLoop", {Variant::array(VarType::Variant, {arc, l1, l2})});
        for (const auto& e : {arc, l1, l2})
            e->call("Delete");

        ObjectRef space = n % 2 == 0 ? model : paper;
        ObjectRef ref =
            obj(space->call("InsertBlock", {P(10.0 * n, 5, 1.25), kind, 2.0, 2.0, 2.0, 0.0}));
        obj(ref->call("GetAttributes").toArray().items[0])
            ->put("TextString", "value " + std::to_string(n) + " \xC3\xBC");
        ref->put("Layer", "Marks");
        if (n == 4) ref->put("Visible", false);
        ref->call("SetXData",
                  {Variant::array(VarType::Int16, {std::int16_t{1001}, std::int16_t{1000},
                                                   std::int16_t{1040}, std::int16_t{1071}}),
                   Variant::array(VarType::Variant, {std::string("xDataOf") + kind, "+1.25", 2.5,
                                                     std::int32_t{40 + n}})});
        ++n;
    }
}

// Header values of a file as ezdxf reads them.
std::map<std::string, std::string> headersByFile(const std::vector<std::filesystem::path>& files,
                                                 const std::filesystem::path& scratch) {
    std::string script =
        "import sys, ezdxf\n"
        "from ezdxf import recover\n"
        "for f in sys.argv[1:]:\n"
        "    try:\n"
        "        d = ezdxf.readfile(f)\n"
        "    except Exception:\n"
        "        try:\n"
        "            d, _ = recover.readfile(f)\n"
        "        except Exception:\n"
        "            print(f + '\\tunreadable'); continue\n"
        "    h = d.header\n"
        "    print(f + '\\t' + repr(float(h.get('$TEXTSIZE', 2.5))) + ' ' + "
        "str(h.get('$CLAYER', '0')))\n";
    const auto py = scratch / "headers.py";
    std::ofstream(py) << script;
    std::string command = "/usr/bin/python3 '" + py.string() + "'";
    for (const auto& f : files)
        command += " '" + f.string() + "'";
    const auto r = dxf_test::run(command);
    std::filesystem::remove(py);
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (auto tab = line.find('\t'); tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
    return out;
}

class DxfFilesTest : public DrawingTest {
  protected:
    std::filesystem::path dir = dxf_test::scratchDir(
        std::string("host_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ObjectRef docs;

    DxfFilesTest() {
        host->setDocumentStore(std::make_shared<dxf::DxfStore>());
        docs = obj(app->get("Documents"));
    }
    ~DxfFilesTest() override { std::filesystem::remove_all(dir); }

    ObjectRef open(const std::filesystem::path& path) {
        return obj(docs->call("Open", {path.string()}));
    }

    // Saves under a new name, closes, opens again.
    ObjectRef saveAsAndReopen(const ObjectRef& d, const std::string& name) {
        const auto path = dir / name;
        d->call("SaveAs", {path.string()});
        d->call("Close");
        return open(path);
    }

    // A new drawing's file with header values changed: {variable, values of its tags}.
    std::filesystem::path drawingWith(
        const std::string& name,
        const std::vector<std::pair<std::string, std::vector<std::string>>>& values) {
        ObjectRef blank = obj(docs->call("Add"));
        const auto path = dir / name;
        blank->call("SaveAs", {path.string()});
        blank->call("Close");
        std::string dxfText = dxf::readWholeFile(path.string());
        for (const auto& [variable, tags] : values) {
            std::size_t at = dxfText.find("\n" + variable + "\n");
            EXPECT_NE(at, std::string::npos) << variable;
            if (at == std::string::npos) continue;
            at += variable.size() + 2;
            for (const auto& value : tags) {
                at = dxfText.find('\n', at) + 1;  // past the group code line
                const std::size_t end = dxfText.find('\n', at);
                dxfText.replace(at, end - at, value);
                at = dxfText.find('\n', at) + 1;
            }
        }
        std::ofstream(path, std::ios::binary) << dxfText;
        return path;
    }
};

// Every sample opens through Documents.Open (the damaged ones with their repairs reported),
// answers TEXTSIZE and the active layer from its file, and saved and opened again answers
// the same through every member.
TEST_F(DxfFilesTest, EverySampleOpensAnswersFromItsFileAndReadsBackTheSame) {
    const auto samples = dxf_test::samples();
    const auto headers = headersByFile(samples, dir);
    for (const auto& path : samples) {
        const std::string file = path.filename().string();
        SCOPED_TRACE(file);
        ObjectRef d;
        try {
            d = open(path);
        } catch (const automation::Error& e) {
            ADD_FAILURE() << e.text();
            continue;
        }
        if (file.find("duplicate_handles") != std::string::npos) {
            EXPECT_THAT(host->lastRepairs(), ::testing::Contains(HasSubstr("duplicate handle")));
        }
        EXPECT_EQ(d->get("Name"), Variant(file));
        EXPECT_EQ(d->get("FullName"), Variant(std::filesystem::absolute(path).string()));
        const auto h = headers.find(path.string());
        if (h != headers.end() && h->second != "unreadable") {
            const auto space = h->second.find(' ');
            EXPECT_NEAR(d->call("GetVariable", {"TEXTSIZE"}).toDouble(),
                        std::stod(h->second.substr(0, space)), 1e-9);
            EXPECT_TRUE(drawing::sameName(text(obj(d->get("ActiveLayer"))->get("Name")),
                                          h->second.substr(space + 1)))
                << h->second;
        }
        const auto before = describe(d);
        ObjectRef again = saveAsAndReopen(d, file);
        EXPECT_EQ(again->get("Name"), Variant(file));
        EXPECT_EQ(describe(again), before);
        again->call("Close");
    }
}

// The current coordinate system of the active layout's space decides WORLDUCS; the active
// layout is the file's ($TILEMODE 0: the paper space).
TEST_F(DxfFilesTest, CurrentCoordinateSystemAndActiveLayoutComeFromTheFile) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> header;
        const char* layout;
        int worldUcs;
    };
    const std::vector<Case> cases = {
        {"world.dxf", {}, "Model", 1},
        {"rotated.dxf",
         {{"$UCSXDIR", {"0.0", "1.0", "0.0"}}, {"$UCSYDIR", {"-1.0", "0.0", "0.0"}}},
         "Model",
         0},
        {"moved.dxf", {{"$UCSORG", {"100.0", "0.0", "0.0"}}}, "Model", 0},
        // Paper space rotated, but model space active: the world's.
        {"paper_rotated_model_active.dxf",
         {{"$PUCSXDIR", {"0.0", "1.0", "0.0"}}, {"$PUCSYDIR", {"-1.0", "0.0", "0.0"}}},
         "Model",
         1},
        {"paper_rotated.dxf",
         {{"$PUCSXDIR", {"0.0", "1.0", "0.0"}},
          {"$PUCSYDIR", {"-1.0", "0.0", "0.0"}},
          {"$TILEMODE", {"0"}}},
         "Layout1",
         0},
        {"paper_world_model_rotated.dxf",
         {{"$UCSXDIR", {"0.0", "1.0", "0.0"}},
          {"$UCSYDIR", {"-1.0", "0.0", "0.0"}},
          {"$TILEMODE", {"0"}}},
         "Layout1",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef d = open(drawingWith(c.name, c.header));
        EXPECT_EQ(d->call("GetVariable", {"WORLDUCS"}), Variant(std::int16_t(c.worldUcs)));
        EXPECT_EQ(obj(d->get("ActiveLayout"))->get("Name"), Variant(c.layout));
        // Saved and opened again, it answers the same.
        ObjectRef again = saveAsAndReopen(d, std::string("again_") + c.name);
        EXPECT_EQ(again->call("GetVariable", {"WORLDUCS"}), Variant(std::int16_t(c.worldUcs)));
        EXPECT_EQ(obj(again->get("ActiveLayout"))->get("Name"), Variant(c.layout));
        again->call("Close");
    }
}

// Annotation blocks added to a new drawing and to drawings from files (R2018, R2000, R12)
// read back the same through the members, with the active layer and layout set by the program.
TEST_F(DxfFilesTest, AddedAnnotationsReadBackTheSame) {
    struct Case {
        std::string name;
        std::filesystem::path from;  // empty: a new drawing
    };
    const std::vector<Case> cases = {
        {"new.dxf", {}},
        {"r2018.dxf", PINMARK_SAMPLES_DIR "/acadsharp_R2018_xdata.dxf"},
        {"r2000.dxf", PINMARK_SAMPLES_DIR "/acadsharp_R2000_sample_AC1015_ascii.dxf"},
        {"r12.dxf", PINMARK_SAMPLES_DIR "/acadsharp_R12_sample_AC1009_ascii.dxf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef d = c.from.empty() ? obj(docs->call("Add")) : open(c.from);
        addAnnotations(d);
        d->call("SetVariable", {"TEXTSIZE", 3.5});
        d->put("ActiveLayer", obj(obj(d->get("Layers"))->get("Item", {"Marks"})));
        // The layout of the file's paper space (the one a file can name active).
        for (const auto& l : obj(d->get("Layouts"))->items()) {
            const std::string space = text(obj(obj(l)->get("Block"))->get("Name"));
            if (drawing::sameName(space, "*Paper_Space") ||
                drawing::sameName(space, "$PAPER_SPACE"))
                d->put("ActiveLayout", l);
        }
        EXPECT_NE(obj(d->get("ActiveLayout"))->get("Name"), Variant("Model"));
        const auto before = describe(d);
        ObjectRef again = saveAsAndReopen(d, c.name);
        auto after = describe(again);
        const bool r12 = c.name == "r12.dxf";
        if (r12) {
            // R12 has no HATCH: each kind's solid fill comes back as a run of SOLID triangles.
            std::vector<std::string> folded;
            for (const auto& line : after) {
                const bool solid = line.ends_with(" AcDbSolid 0") &&
                                   line.find("_Information") != std::string::npos;
                const bool elevation = line.rfind("block Point_Elevation AcDbSolid", 0) == 0;
                if (solid || elevation) {
                    const std::string hatch = line.substr(0, line.size() - 12) + " AcDbHatch 0";
                    if (folded.empty() || folded.back() != hatch) folded.push_back(hatch);
                    continue;
                }
                folded.push_back(line);
            }
            after = folded;
        }
        EXPECT_EQ(after, before);
        const auto check = dxf_test::check((dir / c.name).string());
        EXPECT_EQ(check.out.find("APPID"), std::string::npos) << check.out;
        EXPECT_EQ(check.out.find("HANDSEED"), std::string::npos) << check.out;
        EXPECT_EQ(check.out.find("HATCH"), std::string::npos) << check.out;
        if (r12) {
            // The independent reader loads the saved R12 file strictly, as it does the original.
            EXPECT_EQ(check.out.find("does not load strictly"), std::string::npos) << check.out;
        }
        again->call("Close");
    }
}

// Some exporters give a paper layout tab order 0, as Model has. Model space is the layout
// whose block is *Model_Space, whatever the tab order: a new R2000 drawing whose Layout1 has
// tab order 0, its LAYOUT object before Model's, answers as any other, and references put into
// model space and paper space are in Model and Layout1 for an independent reader of the saved
// file.
TEST_F(DxfFilesTest, APaperLayoutWithTabOrderZeroIsNotModelSpace) {
    const auto made = dir / "tab_order_zero.dxf";
    const auto maker = dir / "make.py";
    std::ofstream(maker) << R"py(import sys, ezdxf
d = ezdxf.new('R2000')
d.layouts.get('Layout1').dxf.taborder = 0
d.saveas(sys.argv[1])
# The LAYOUT object of Layout1 goes before Model's.
lines = open(sys.argv[1], encoding='cp1252').read().split('\n')
pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
starts = [i for i, (code, _) in enumerate(pairs) if code.strip() == '0']
records = [pairs[a:b] for a, b in zip(starts, starts[1:] + [len(pairs)])]
def layout(r):
    sub = False
    for code, value in r:
        if code.strip() == '100': sub = value == 'AcDbLayout'
        if sub and code.strip() == '1' and r[0][1] == 'LAYOUT': return value
model = next(i for i, r in enumerate(records) if layout(r) == 'Model')
paper = next(i for i, r in enumerate(records) if layout(r) == 'Layout1')
assert paper > model
records.insert(model, records.pop(paper))
open(sys.argv[1], 'w', encoding='cp1252', newline='').write(
    ''.join(code + '\n' + value + '\n' for r in records for code, value in r))
)py";
    const auto make =
        dxf_test::run("/usr/bin/python3 '" + maker.string() + "' '" + made.string() + "'");
    ASSERT_EQ(make.status, 0) << make.out;

    ObjectRef d = open(made);
    EXPECT_EQ(obj(d->get("ModelSpace"))->get("Name"), Variant("*Model_Space"));
    EXPECT_EQ(obj(d->get("PaperSpace"))->get("Name"), Variant("*Paper_Space"));
    ObjectRef active = obj(d->get("ActiveLayout"));  // $TILEMODE 1
    EXPECT_EQ(active->get("Name"), Variant("Model"));
    EXPECT_EQ(active->get("ModelType"), Variant(true));
    EXPECT_EQ(d->call("GetVariable", {"CTAB"}), Variant("Model"));
    EXPECT_EQ(obj(obj(d->get("Layouts"))->call("Item", {0}))->get("Name"), Variant("Model"));
    obj(obj(d->get("Blocks"))->call("Add", {P(0, 0, 0), "Mark"}))
        ->call("AddCircle", {P(0, 0, 0), 1.0});
    obj(d->get("ModelSpace"))->call("InsertBlock", {P(1, 2, 0), "Mark", 1.0, 1.0, 1.0, 0.0});
    obj(d->get("PaperSpace"))->call("InsertBlock", {P(3, 4, 0), "Mark", 1.0, 1.0, 1.0, 0.0});
    const auto saved = dir / "saved.dxf";
    d->call("SaveAs", {saved.string()});

    const auto probe = dir / "probe.py";
    std::ofstream(probe) << "import sys, ezdxf\n"
                            "d = ezdxf.readfile(sys.argv[1])\n"
                            "for l in d.layouts:\n"
                            "    print(l.name, [e.dxf.name for e in l.query('INSERT')])\n";
    EXPECT_EQ(
        dxf_test::run("/usr/bin/python3 '" + probe.string() + "' '" + saved.string() + "'").out,
        "Model ['Mark']\nLayout1 ['Mark']\n");
    const auto check = dxf_test::check(saved.string());
    EXPECT_EQ(check.status, 0) << check.out;
}

// Save keeps the previous file as .bak; a save that cannot be made leaves the old file as it
// was and says why; a closed drawing's objects fail.
TEST_F(DxfFilesTest, SaveKeepsABackupFailuresLeaveTheFileAndCloseEndsTheObjects) {
    const auto path = dir / "plan.dxf";
    doc->call("SaveAs", {path.string()});
    EXPECT_EQ(doc->get("Name"), Variant("plan.dxf"));
    EXPECT_EQ(doc->get("FullName"), Variant(std::filesystem::absolute(path).string()));
    EXPECT_TRUE(doc->get("Saved").toBool());
    const std::string first = dxf::readWholeFile(path.string());
    addAnnotations(doc);
    EXPECT_FALSE(doc->get("Saved").toBool());
    doc->call("Save");
    EXPECT_TRUE(doc->get("Saved").toBool());
    EXPECT_EQ(dxf::readWholeFile((dir / "plan.dxf.bak").string()), first);
    const std::string second = dxf::readWholeFile(path.string());
    EXPECT_NE(second, first);

    // A folder that is not there, a "folder" that is a file, a read-only file.
    std::ofstream(dir / "notes.txt") << "x";
    std::filesystem::copy_file(path, dir / "locked.dxf");
    std::filesystem::permissions(dir / "locked.dxf", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
    const std::string locked = dxf::readWholeFile((dir / "locked.dxf").string());
    struct Failure {
        std::filesystem::path target;
        const char* why;
    };
    for (const auto& f :
         std::vector<Failure>{{dir / "missing" / "plan.dxf", "No such file or directory"},
                              {dir / "notes.txt" / "plan.dxf", "Not a directory"},
                              {dir / "locked.dxf", "read-only"}}) {
        SCOPED_TRACE(f.target.string());
        try {
            doc->call("SaveAs", {f.target.string()});
            ADD_FAILURE() << "the save succeeded";
        } catch (const automation::Error& e) {
            EXPECT_THAT(e.text(), HasSubstr("could not be saved"));
            EXPECT_THAT(e.text(), HasSubstr(f.target.string()));
            EXPECT_THAT(e.text(), HasSubstr(f.why));
        }
        EXPECT_EQ(doc->get("Name"), Variant("plan.dxf"));
    }
    EXPECT_EQ(dxf::readWholeFile((dir / "locked.dxf").string()), locked);
    EXPECT_EQ(dxf::readWholeFile(path.string()), second);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    ObjectRef space = obj(doc->get("ModelSpace"));
    ObjectRef ref = obj(space->call("InsertBlock", {P(0, 0, 0), kKinds[0], 1.0, 1.0, 1.0, 0.0}));
    ObjectRef layers = obj(doc->get("Layers"));
    doc->call("Close");
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { doc->get("Name"); }, [&] { doc->call("Save"); }, [&] { space->get("Count"); },
             [&] { ref->get("Name"); }, [&] { layers->get("Count"); }})
        expectFailure(call, "closed");
    EXPECT_EQ(dxf::readWholeFile(path.string()), second);
}

// The last line of the independent check: "ok" or "N problems".
std::string verdict(const std::string& out) {
    std::string last;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    return last;
}

// A deleted definition that came from the file leaves it with its BLOCK_RECORD and entities;
// one added and deleted in the session never reaches it; a referenced one stays.
TEST_F(DxfFilesTest, DeletedDefinitionsAreLeftOutOfTheSavedFile) {
    struct Case {
        std::string name;
        std::filesystem::path from;  // empty: a new drawing
    };
    const std::vector<Case> cases = {
        {"new.dxf", {}},
        {"r2000.dxf", PINMARK_SAMPLES_DIR "/acadsharp_R2000_sample_AC1015_ascii.dxf"},
        {"r12.dxf", PINMARK_SAMPLES_DIR "/acadsharp_R12_sample_AC1009_ascii.dxf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef d = c.from.empty() ? obj(docs->call("Add")) : open(c.from);
        for (const char* name : {"Kept_Mark", "Gone_Mark"}) {
            ObjectRef def = obj(obj(d->get("Blocks"))->call("Add", {P(0, 0, 0), name}));
            const std::string tag = std::string(name) == "Kept_Mark" ? "KEPT_TAG" : "GONE_TAG";
            def->call("AddAttribute", {2.5, 8, "Value:", P(5, 0, 0), tag, "-"});
            def->call("AddCircle", {P(0, 0, 0), 2.5});
        }
        insert(obj(d->get("ModelSpace")), "Kept_Mark");
        ObjectRef read = saveAsAndReopen(d, "first_" + c.name);
        const std::string first = dxf::readWholeFile((dir / ("first_" + c.name)).string());
        ASSERT_NE(first.find("Gone_Mark"), std::string::npos);
        const std::string firstVerdict =
            verdict(dxf_test::check((dir / ("first_" + c.name)).string()).out);

        ObjectRef blocks = obj(read->get("Blocks"));
        const std::int32_t count = blocks->get("Count").toInt32();
        obj(blocks->get("Item", {"Gone_Mark"}))->call("Delete");
        ObjectRef never = obj(blocks->call("Add", {P(0, 0, 0), "Never_Mark"}));
        never->call("AddLine", {P(0, 0, 0), P(1, 1, 0)});
        never->call("Delete");
        EXPECT_EQ(blocks->get("Count").toInt32(), count - 1);
        expectFailure([&] { obj(blocks->get("Item", {"Kept_Mark"}))->call("Delete"); },
                      "referenced by a block reference");

        ObjectRef again = saveAsAndReopen(read, c.name);
        const auto path = (dir / c.name).string();
        const std::string saved = dxf::readWholeFile(path);
        EXPECT_EQ(saved.find("Gone_Mark"), std::string::npos);
        EXPECT_EQ(saved.find("GONE_TAG"), std::string::npos);
        EXPECT_EQ(saved.find("Never_Mark"), std::string::npos);
        const std::string dumped = dxf_test::dump(path);
        EXPECT_NE(dumped.find("Kept_Mark"), std::string::npos) << dumped;
        EXPECT_EQ(verdict(dxf_test::check(path).out), firstVerdict);
        if (c.from.empty()) {
            EXPECT_EQ(firstVerdict, "ok");
        }

        ObjectRef againBlocks = obj(again->get("Blocks"));
        EXPECT_EQ(againBlocks->get("Count").toInt32(), count - 1);
        expectFailure([&] { againBlocks->get("Item", {"Gone_Mark"}); },
                      "No block definition named 'Gone_Mark'");
        EXPECT_EQ(obj(againBlocks->get("Item", {"Kept_Mark"}))->get("Count"),
                  Variant(std::int32_t{2}));
        again->call("Close");
    }
}

// A file that is not a drawing fails to open with the file and the line named.
TEST_F(DxfFilesTest, ABrokenFileFailsToOpenWithWhereAndWhy) {
    const auto path = dir / "broken.dxf";
    std::ofstream(path) << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1032\nnonsense\n";
    try {
        open(path);
        ADD_FAILURE() << "opened";
    } catch (const automation::Error& e) {
        EXPECT_THAT(e.text(), HasSubstr("broken.dxf"));
        EXPECT_THAT(e.text(), HasSubstr("line 9"));
    }
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{1}));
}

// Every entity's handle finds it through HandleToObject, and finds the same entity when the
// drawing is opened again: in a file that keeps handles, one written without them (given on
// reading), one whose handles repeat, and a saved drawing with a reference added to it.
TEST_F(DxfFilesTest, HandlesFindTheSameObjectsAtEveryOpening) {
    auto entities = [&](const ObjectRef& d) {
        std::map<std::string, ObjectRef> out;
        for (const auto& l : obj(d->get("Layouts"))->items())
            for (const auto& e : obj(obj(l)->get("Block"))->items()) {
                const std::string handle = obj(e)->get("Handle").toText();
                EXPECT_TRUE(out.emplace(handle, obj(e)).second) << "handle " << handle << " twice";
            }
        return out;
    };
    auto expectFound = [&](const ObjectRef& d, const std::map<std::string, std::string>& names) {
        for (const auto& [handle, name] : names) {
            ObjectRef e = obj(d->call("HandleToObject", {handle}));
            EXPECT_EQ(e->get("Handle"), Variant(handle));
            EXPECT_EQ(e->get("ObjectName"), Variant(name)) << handle;
        }
    };
    for (const char* sample :
         {"acadsharp_R2018_sample_AC1032_ascii.dxf", "ezdxf_R12_cloudcompare_dxflib.dxf",
          "ezdxf_R13_duplicate_handles.dxf"}) {
        SCOPED_TRACE(sample);
        const std::filesystem::path path = std::filesystem::path(PINMARK_SAMPLES_DIR) / sample;
        ObjectRef first = open(path);
        std::map<std::string, std::string> names;
        for (const auto& [handle, e] : entities(first)) {
            EXPECT_TRUE(automation::sameObject(obj(first->call("HandleToObject", {handle})), e));
            names[handle] = e->get("ObjectName").toText();
        }
        EXPECT_FALSE(names.empty());
        first->call("Close");
        expectFound(open(path), names);
        obj(app->get("ActiveDocument"))->call("Close");
    }

    ObjectRef plan = open(std::filesystem::path(PINMARK_SAMPLES_DIR) /
                          "acadsharp_R2000_sample_AC1015_ascii.dxf");
    obj(obj(plan->get("Blocks"))->call("Add", {P(0, 0, 0), "Mark"}))
        ->call("AddCircle", {P(0, 0, 0), 1.0});
    ObjectRef ref = obj(obj(plan->get("ModelSpace"))
                            ->call("InsertBlock", {P(4, 5, 6), "Mark", 1.0, 1.0, 1.0, 0.0}));
    std::map<std::string, std::string> names;
    for (const auto& [handle, e] : entities(plan))
        names[handle] = e->get("ObjectName").toText();
    const std::string handle = ref->get("Handle").toText();
    ObjectRef again = saveAsAndReopen(plan, "plan.dxf");
    expectFound(again, names);
    ObjectRef found = obj(again->call("HandleToObject", {handle}));
    EXPECT_EQ(found->get("Name"), Variant("Mark"));
    EXPECT_EQ(found->get("InsertionPoint"), P(4, 5, 6));
}

// HandleToObject finds every definition of an opened file and every entity in it, the
// spaces' included, and what is added to a definition and a paper layout after it looked; and
// each object of a new drawing by the handle its first save gave it (a new drawing's tables
// and spaces take the handles of the blank drawing it is written over).
TEST_F(DxfFilesTest, HandleToObjectFindsWhatTheFileAndTheSavesGave) {
    auto expectFound = [](const ObjectRef& d, const ObjectRef& o) {
        const Variant handle = o->get("Handle");
        ObjectRef found = obj(d->call("HandleToObject", {handle}));
        EXPECT_EQ(found->get("Handle"), handle);
        EXPECT_EQ(found->get("ObjectName"), o->get("ObjectName")) << handle.toText();
    };
    ObjectRef plan = open(std::filesystem::path(PINMARK_SAMPLES_DIR) /
                          "acadsharp_R2018_sample_AC1032_ascii.dxf");
    std::size_t entities = 0;
    for (const auto& b : obj(plan->get("Blocks"))->items()) {
        expectFound(plan, obj(b));
        for (const auto& e : obj(b)->items()) {
            EXPECT_TRUE(automation::sameObject(
                obj(plan->call("HandleToObject", {obj(e)->get("Handle")})), obj(e)));
            ++entities;
        }
    }
    EXPECT_GT(entities, 172u) << "the definitions' entities and the spaces'";

    ObjectRef mark = obj(obj(plan->get("Blocks"))->call("Add", {P(0, 0, 0), "Mark"}));
    mark->call("AddAttribute", {2.5, 0, "Prompt:", P(0, 0, 0), "TAG", "-"});
    ObjectRef holder = obj(obj(plan->get("Blocks"))->call("Add", {P(0, 0, 0), "Holder"}));
    std::vector<ObjectRef> added{mark, holder};
    for (const ObjectRef& space :
         {holder, obj(obj(obj(plan->get("Layouts"))->items().back())->get("Block"))}) {
        ObjectRef ref = obj(space->call("InsertBlock", {P(1, 2, 0), "Mark", 1.0, 1.0, 1.0, 0.0}));
        added.push_back(ref);
        added.push_back(obj(ref->call("GetAttributes").toArray().items.at(0)));
    }
    for (const ObjectRef& o : added)
        expectFound(plan, o);

    ObjectRef fresh = obj(docs->call("Add"));
    ObjectRef line = obj(obj(fresh->get("ModelSpace"))->call("AddLine", {P(0, 0, 0), P(1, 0, 0)}));
    ObjectRef layer = obj(obj(fresh->get("Layers"))->get("Item", {"0"}));
    const std::vector<ObjectRef> objects{
        layer,
        obj(obj(fresh->get("Layouts"))->get("Item", {"Model"})),
        obj(obj(fresh->get("Layouts"))->get("Item", {"Layout1"})),
        obj(obj(fresh->get("Blocks"))->get("Item", {"*Model_Space"})),
        obj(obj(fresh->get("Blocks"))->get("Item", {"*Paper_Space"})),
        line};
    for (const ObjectRef& o : objects)
        expectFound(fresh, o);
    const Variant before = layer->get("Handle");
    fresh->call("SaveAs", {(dir / "fresh.dxf").string()});
    EXPECT_NE(layer->get("Handle"), before) << "the layer has its blank's handle";
    for (const ObjectRef& o : objects)
        expectFound(fresh, o);
}

// A drawing that is open already, named again in any spelling of its file, is the open one
// (its changes kept, made active), through the members and through the user's own opening;
// another file, even a copy, and the file of a closed drawing are read anew.
TEST_F(DxfFilesTest, OpeningAnOpenDrawingGivesTheOpenOne) {
    const auto path = dir / "plan.dxf";
    ObjectRef blank = obj(docs->call("Add"));
    blank->call("SaveAs", {path.string()});
    blank->call("Close");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::copy_file(path, dir / "copy.dxf");
    // Links where the file system makes them (a Windows user may not be allowed to).
    std::error_code symlinkError, hardLinkError;
    std::filesystem::create_symlink(path, dir / "sub" / "link.dxf", symlinkError);
    std::filesystem::create_hard_link(path, dir / "hard.dxf", hardLinkError);

    ObjectRef plan = open(path);
    obj(plan->get("Layers"))->call("Add", {"Unsaved"});
    struct InFolder {
        std::filesystem::path was = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
        ~InFolder() { std::filesystem::current_path(was); }
    };
    std::optional<InFolder> inSub(std::in_place, dir / "sub");
    std::vector<std::string> spellings = {
        "../plan.dxf",
        "./../sub/../plan.dxf",
        std::filesystem::absolute(path).string(),
        (dir / "sub" / ".." / "plan.dxf").string(),
    };
    if (!symlinkError) spellings.push_back("link.dxf");
    if (!hardLinkError) spellings.push_back((dir / "hard.dxf").string());
#ifndef _WIN32
    EXPECT_FALSE(symlinkError) << symlinkError.message();
    EXPECT_FALSE(hardLinkError) << hardLinkError.message();
#endif
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        app->put("ActiveDocument", doc);
        ObjectRef again = open(spelling);
        EXPECT_EQ(again->identity(), plan->identity());
        EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{2}));
        EXPECT_EQ(obj(app->get("ActiveDocument"))->identity(), plan->identity());
        EXPECT_EQ(obj(obj(again->get("Layers"))->get("Item", {"Unsaved"}))->get("Name"),
                  Variant("Unsaved"));

        app->put("ActiveDocument", doc);
        drawing::Document& opened = host->openDocument(spelling);
        EXPECT_EQ(&opened, &host->document(1));
        EXPECT_EQ(host->documentCount(), 2u);
        EXPECT_EQ(obj(app->get("ActiveDocument"))->identity(), plan->identity());
    }
    inSub.reset();

    ObjectRef copy = open(dir / "copy.dxf");
    EXPECT_NE(copy->identity(), plan->identity());
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{3}));
    plan->call("Close");
    ObjectRef reread = open(path);
    EXPECT_NE(reread->identity(), plan->identity());
    expectFailure([&] { obj(reread->get("Layers"))->get("Item", {"Unsaved"}); }, "Unsaved");
    EXPECT_EQ(docs->get("Count"), Variant(std::int32_t{3}));
}

// File names are UTF-8 in every build: a drawing is saved into a folder named in letters of
// no single code page (as a Windows user's own folders may be), saved again there over its
// backup, and opened again by that name.
TEST_F(DxfFilesTest, DrawingsAreSavedAndOpenedInAFolderNamedInAnyScript) {
    const auto utf8 = [](const std::string& text) {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    };
    const auto textOf = [](const std::filesystem::path& p) {
        const std::u8string text = p.u8string();
        return std::string(text.begin(), text.end());
    };
    const std::string folderName = "J\xC3\xBCrgen \xC3\x94tsu \xE6\xB8\xAC\xE9\x87\x8F";
    const std::string fileName = "Plan \xE6\xB8\xAC\xE9\x87\x8F.dxf";
    const std::filesystem::path folder = std::filesystem::absolute(dir) / utf8(folderName);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / utf8(fileName);

    ObjectRef blank = obj(docs->call("Add"));
    obj(blank->get("Layers"))->call("Add", {"Saved"});
    blank->call("SaveAs", {textOf(file)});
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(text(blank->get("Name")), fileName);
    EXPECT_EQ(text(blank->get("FullName")), textOf(file));
    EXPECT_NE(text(blank->get("Path")).find(folderName), std::string::npos);
    obj(blank->get("Layers"))->call("Add", {"Again"});
    blank->call("Save");
    EXPECT_TRUE(std::filesystem::exists(folder / utf8(fileName + ".bak")));
    blank->call("Close");

    ObjectRef again = obj(docs->call("Open", {textOf(file)}));
    EXPECT_EQ(text(again->get("FullName")), textOf(file));
    for (const char* layer : {"Saved", "Again"})
        EXPECT_EQ(text(obj(obj(again->get("Layers"))->get("Item", {layer}))->get("Name")), layer);
}

}  // namespace
}  // namespace drawing_test
