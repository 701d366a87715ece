// The set-up window's controller, its parameter container and matrix definitions, on the
// host double's parameter objects with a recording set-up manager.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup_controller.h"
#include "wshost/host.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using namespace xh::host;

namespace {

// Answers features and changes from a script, parses "<digits>" texts, and fills the
// container as the main object's set-up page would (a plain, a range and a list parameter).
class Manager : public ZHWSetupManager {
public:
    // A null name is refused before strcmp can read it. Through queryFeature this answer turns
    // into 0 for "showSettings" and 1 for other names.
    bool XH_COMCALL hasSetupFeature(const char8* name) override { return name && std::strcmp(name, "showSettings") == 0; }
    // Runs inside the controller's constructor, so fill has to be set before Make(). Both pointers
    // are kept as passed, with no reference added, for the tests to compare.
    bool XH_COMCALL createSetupParameters(PValueContainer* c, FUnknown* controller) override {
        container = c;
        this->controller = controller;
        if (fill) fill(c);
        return false;  // the controller does not look at it
    }
    // Every id is recorded, also the ones answered with false. The controller turns the answer
    // round: true for 2000 becomes 0, false for 4711 becomes 1.
    bool XH_COMCALL setupParameterChanged(FUnknown*, int32 id) override {
        changes.push_back(id);
        return id == 2000;
    }
    // Reads the text digit by digit, so "12" gives 1 and then 1 * 10 + 2 = 12. The element is
    // recorded before the text is checked, which lets refused texts count in parsed too. Null,
    // empty or non-digit text returns false and leaves *value as it was.
    bool XH_COMCALL setupValueFromText(uint16 element, uint16, const char16* text, int32* value) override {
        parsed.push_back(element);
        if (!text || !*text) return false;
        int32 v = 0;
        for (; *text; ++text) {
            if (*text < u'0' || *text > u'9') return false;
            v = v * 10 + (*text - u'0');
        }
        *value = v;
        return true;
    }

    // May stay empty; the container then gets no parameters from this manager.
    std::function<void(PValueContainer*)> fill;
    PValueContainer* container = nullptr;
    FUnknown* controller = nullptr;
    std::vector<int32> changes;
    std::vector<uint16> parsed;
};

// The closing nullptr ends the list and is not counted: three texts give the values 0 to 2. kNone
// holds the end mark alone, the edge case of a list without texts.
const char16* const kLevels[] = {u"-inf", u"-10", u"0", nullptr};
const char16* const kNone[] = {nullptr};

// Holds the host, the factory and the manager around one controller. The manager is a plain
// member, so the pointer given to the controller stays valid until TearDown has released the
// controller.
class SetupController : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<xh::wshost::Host>();
        void* f = nullptr;
        // The service comes with a reference that TearDown gives back. If this assertion fails,
        // factory stays null and TearDown skips it.
        ASSERT_EQ(static_cast<IHostServices*>(host->context())->getService(IObjectFactory::iid, &f), 0);
        factory = static_cast<IObjectFactory*>(f);
    }
    void TearDown() override {
        if (controller) controller->release();
        if (factory) factory->release();
    }
    // Call it once per test, after manager.fill is set: TearDown releases only the controller
    // stored last.
    ZHWSetupController* Make() {
        controller = new ZHWSetupController(factory, &manager);
        return controller;
    }
    static int32 Value(FUnknown* p) { return parameterValue(p, -99); }

    std::unique_ptr<xh::wshost::Host> host;
    IObjectFactory* factory = nullptr;
    Manager manager;
    ZHWSetupController* controller = nullptr;
};

}  // namespace

TEST_F(SetupController, TheContainerMakesPlainRangeAndListParametersAttachedToItsOwner) {
    manager.fill = [](PValueContainer* c) {
        // The three kinds differ in what sets their bounds: a plain one gets 0 to 1, a range takes
        // its maximum (4) and initial value (3) from the call, and a list derives its maximum from
        // the number of texts.
        c->addParameter(3103, "eButton");
        c->addRangeParameter(2000, "pageSelect", 4, 3);
        c->addListParameter(3101, "reverbLevel0", kLevels);
        c->addListParameter(3105, "reverbTime", kNone);
        // A null array, unlike kNone, has no end mark to read, so the call itself must cope with
        // it.
        c->addListParameter(3199, "noTexts", nullptr);
    };
    Make();
    EXPECT_EQ(manager.container, controller->parameters());
    // The cast goes through IPlugController to pick the base whose FUnknown address the manager
    // was given; comparing through another base could give a different address for the same
    // object.
    EXPECT_EQ(manager.controller, static_cast<FUnknown*>(static_cast<IPlugController*>(controller)));
    PValueContainer* c = controller->parameters();

    // Expected state straight after creation. A list's maximum is its last index, so kLevels with
    // three texts gives 2, while kNone gives 0 and not -1.
    struct Case {
        int32 id;
        int32 value, minimum, maximum;
        float def;
        uint32 flags;
    } cases[] = {
        {3103, 0, 0, 1, 0.0f, 1},
        {2000, 3, 0, 4, 3.0f, 1 | 16},  // range 0..4, initial 3 also as default
        {3101, 0, 0, 2, 0.0f, 1},       // first text selected
        {3105, 0, 0, 0, 0.0f, 1},
    };
    for (const Case& k : cases) {
        // findParameter lends its result, so object is not released here. The faces got from
        // asParameter and queryInterface each carry a reference and are released.
        FUnknown* object = c->findParameter(k.id);
        ASSERT_NE(object, nullptr) << k.id;
        IHostParameter* p = asParameter(object);
        EXPECT_EQ(p->getId(), k.id);
        EXPECT_EQ(p->getValue(), k.value) << k.id;
        EXPECT_EQ(p->getMinimum(), k.minimum) << k.id;
        EXPECT_EQ(p->getMaximum(), k.maximum) << k.id;
        p->release();
        void* a = nullptr;
        ASSERT_EQ(object->queryInterface(IParameterAttributes::iid, &a), 0);
        EXPECT_EQ(static_cast<IParameterAttributes*>(a)->getDefault(), k.def) << k.id;
        EXPECT_EQ(static_cast<IParameterAttributes*>(a)->getFlags(), k.flags) << k.id;
        static_cast<IParameterAttributes*>(a)->release();
    }
    // The list's texts are the caller's array.
    void* t = nullptr;
    ASSERT_EQ(c->findParameter(3101)->queryInterface(IParameterTextList::iid, &t), 0);
    EXPECT_EQ(static_cast<IParameterTextList*>(t)->countTexts(), 3);
    static_cast<IParameterTextList*>(t)->release();
    EXPECT_EQ(c->findParameter(4711), nullptr);

    // A notifying change goes through the owner to the manager, whose answer becomes 0/1.
    IHostParameter* page = asParameter(c->findParameter(2000));
    // The value really changes, from 3 to 1, and the second argument asks for the notification.
    page->setValue(1, true);
    page->release();
    IHostParameter* button = asParameter(c->findParameter(3103));
    button->setValue(1, true);
    button->release();
    EXPECT_EQ(manager.changes, (std::vector<int32>{2000, 3103}));
    // These direct calls come after the comparison above because they add their own ids to
    // manager.changes.
    EXPECT_EQ(controller->parameterChanged(nullptr, 2000), 0);
    EXPECT_EQ(controller->parameterChanged(nullptr, 4711), 1);
}

TEST_F(SetupController, LookupsByNameIdAndNamedObject) {
    FUnknown* matrix = nullptr;
    // The lambda captures by reference, as matrix is filled in during Make() and read afterwards.
    manager.fill = [&](PValueContainer* c) {
        c->addParameter(10, "twin");
        c->addParameter(11, "twin");
        c->addParameter(12, "other");
        c->addParameter(12, "third");  // a second object with id 12
        void* m = nullptr;
        // A failed assertion leaves only this lambda, not the test; matrix then stays null.
        ASSERT_EQ(factory->createObject(FUID(xh::ids::host::kClsidMatrixParameter).toTUID(),
                                                                       FUnknown::iid, &m),
                  0);
        matrix = c->addMatrix(static_cast<FUnknown*>(m), 3100);
    };
    Make();
    PValueContainer* c = controller->parameters();

    FUnknown* out = nullptr;
    ASSERT_EQ(controller->getParameter("twin", &out), 0);
    EXPECT_EQ(out, c->findParameter(10));  // the first in list order
    // The test never passes this name: addMatrix received just the object and the id 3100.
    ASSERT_EQ(controller->getParameter("reverbMatrix", &out), 0);
    EXPECT_EQ(out, matrix);
    EXPECT_EQ(parameterValue(c->findParameter(3100)), 0);
    // A made-up address that is only compared, never dereferenced. It tells an untouched output
    // from one reset to null.
    FUnknown* sentinel = reinterpret_cast<FUnknown*>(0x1234);
    out = sentinel;
    EXPECT_EQ(controller->getParameter("Twin", &out), 1);
    EXPECT_EQ(out, sentinel);  // left as it was
    FUnknown* other = nullptr;
    ASSERT_EQ(controller->getParameter("other", &other), 0);
    // Id 12 is held by "other" and "third"; the lookup by id also returns the one added first.
    EXPECT_EQ(c->findParameter(12), other);

    // Names must match in full and in case: a missing last letter or a capital first letter is
    // refused.
    struct Named {
        const char* name;
        tresult result;
    } names[] = {{"hardware", 0}, {"hardwareSetupPanel", 0}, {"Hardware", 1}, {"hardwar", 1}};
    for (const Named& n : names) {
        void* obj = nullptr;
        EXPECT_EQ(controller->getNamedObject(n.name, &obj), n.result) << n.name;
        if (n.result == 0) {
            // obj is a void pointer, so no cast is applied on comparison and the address must be
            // exactly that of the IPlugController base.
            EXPECT_EQ(obj, static_cast<IPlugController*>(controller)) << n.name;
        }
    }
    EXPECT_EQ(controller->queryFeature("showSettings"), 0);
    EXPECT_EQ(controller->queryFeature("showInserts"), 1);

    // The faces the host may ask for; the matrix definitions are handed out, not queried.
    void* face = nullptr;
    ASSERT_EQ(controller->queryInterface(IPlugController2::iid, &face), 0);
    EXPECT_EQ(face, static_cast<IPlugController2*>(controller));
    static_cast<IPlugController2*>(face)->release();
    ASSERT_EQ(controller->queryInterface(IPlugController3::iid, &face), 0);
    static_cast<IPlugController3*>(face)->release();
    // face still holds the address from the query before, so the null checked next shows that a
    // refused query clears its output, unlike getParameter above.
    EXPECT_EQ(controller->queryInterface(IMatrixDef::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
}

TEST_F(SetupController, AContainerWithoutAFactoryMakesNothing) {
    // With no factory there is nothing to create parameters with. Each add call must return null
    // and enter nothing, so the later lookups find nothing.
    PValueContainer c(nullptr, nullptr);
    EXPECT_EQ(c.addParameter(1, "a"), nullptr);
    EXPECT_EQ(c.addRangeParameter(2, "b", 4, 0), nullptr);
    EXPECT_EQ(c.addListParameter(3, "c", kLevels), nullptr);
    EXPECT_EQ(c.findParameter(1), nullptr);
    FUnknown* out = nullptr;
    EXPECT_FALSE(c.findByName("a", &out));
}

TEST_F(SetupController, TheReverbMatrixShowsItsCellsAndTakesTypedLevelsAndTheDestination) {
    manager.fill = [](PValueContainer* c) {
        c->addListParameter(3101, "reverbLevel0", kLevels);
        c->addRangeParameter(3106, "reverbDestination", 3, 0);
        c->addListParameter(3105, "reverbTime", kLevels);
    };
    Make();
    ZReverbMatrixDef* m = controller->reverbMatrix();
    EXPECT_TRUE(m->addNameItem(0, u" Mix 1 L/R"));
    // A row takes one item of each kind. The second name is refused and the first text stays, as
    // findItem shows below.
    EXPECT_FALSE(m->addNameItem(0, u"again"));
    EXPECT_TRUE(m->addValueItem(0, 3101));  // beside the name item of the same row
    EXPECT_FALSE(m->addValueItem(0, 3101));
    // Ties the state cells to the destination parameter, whose value is the number of the selected
    // row.
    m->itemParameter = 3106;
    IMatrixDef* def = m;

    const char16* text = nullptr;
    EXPECT_EQ(def->findItem(0, "name", &text), 0);
    EXPECT_EQ(std::u16string(text), u" Mix 1 L/R");
    EXPECT_EQ(def->findItem(0, "value", &text), 0);
    EXPECT_EQ(std::u16string(text), u"-inf");  // the parameter's own text
    const char16* untouched = u"x";
    text = untouched;
    // A row without an item still returns 0, so only the untouched pointer shows that nothing was
    // found.
    EXPECT_EQ(def->findItem(1, "name", &text), 0);
    EXPECT_EQ(text, untouched);

    // Typed text is parsed with element 63; a refused text changes nothing.
    EXPECT_EQ(def->setItemValue(0, "value", u"2"), 0);
    EXPECT_EQ(parameterValue(controller->parameters()->findParameter(3101)), 2);
    // The result is 0 for a refused text too; the refusal shows only in the unchanged parameter.
    EXPECT_EQ(def->setItemValue(0, "value", u"loud"), 0);
    EXPECT_EQ(parameterValue(controller->parameters()->findParameter(3101)), 2);
    EXPECT_EQ(manager.parsed, (std::vector<uint16>{63, 63}));
    EXPECT_EQ(def->setItemValue(0, "name", u"1"), 0);  // a text cell takes nothing
    EXPECT_EQ(manager.parsed.size(), 2u);

    // State cells: the row that equals the destination; selecting sets it whatever the value.
    bool state = true;
    // state starts as true, so the false must have been written by the call. The destination
    // starts at 0, which makes row 0 the selected one.
    EXPECT_EQ(def->getItemState(1, "state", &state), 0);
    EXPECT_FALSE(state);
    EXPECT_EQ(def->getItemState(0, "state", &state), 0);
    EXPECT_TRUE(state);
    // The row number 2 becomes the destination; the 0 passed as value plays no part.
    EXPECT_EQ(def->setItemState(2, "state", 0), 0);
    EXPECT_EQ(parameterValue(controller->parameters()->findParameter(3106)), 2);
    EXPECT_EQ(def->getItemState(2, "value", &state), 1);
    // Drops the 3106 recorded by the selection above, so the next check sees one change alone.
    manager.changes.clear();
    EXPECT_EQ(def->setItemState(0, "state", 0), 0);
    EXPECT_EQ(manager.changes, (std::vector<int32>{3106}));  // with notify

    // The master level matrix stays empty and takes nothing.
    IMatrixDef* master = controller->masterLevelMatrix();
    // Without items these calls return 1, while findItem still returns 0.
    EXPECT_EQ(master->setItemValue(0, "value", u"1"), 1);
    EXPECT_EQ(master->getItemState(0, "state", &state), 1);
    EXPECT_EQ(master->setItemState(0, "state", 1), 1);
    text = untouched;
    EXPECT_EQ(master->findItem(0, "name", &text), 0);
    EXPECT_EQ(text, untouched);

    // Reverb time: typed text through element 51; toString leaves the host's own text.
    ZRevebTimeRepresentation* time = controller->reverbTime();
    time->element = 51;
    IValueStringRepresentation* rep = time;
    FUnknown* reverbTime = controller->parameters()->findParameter(3105);
    EXPECT_EQ(rep->fromString(reverbTime, u"1"), 0);
    EXPECT_EQ(parameterValue(reverbTime), 1);
    // Here a refused text is reported as 1, unlike setItemValue of the matrix.
    EXPECT_EQ(rep->fromString(reverbTime, u"long"), 1);
    EXPECT_EQ(parameterValue(reverbTime), 1);
    EXPECT_EQ(rep->fromString(nullptr, u"1"), 1);
    EXPECT_EQ(manager.parsed.back(), 51);
    char16 buffer[8] = {};
    EXPECT_EQ(rep->toString(reverbTime, buffer, 8), 1);
}
