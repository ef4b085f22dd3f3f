// What a condition tree asks of the designer that shows it.

#include <gtest/gtest.h>

#include <string>

#include "rules/Terms.h"
#include "text/Error.h"

namespace qb {
namespace {

// Writes every call into a log and counts the controls alive.
class RecordingHost : public ITermsHost {
public:
    struct Control : ICollControl, IItemControl {
        explicit Control(int& alive) : alive_(alive) { ++alive_; }
        ~Control() override { --alive_; }
        int& alive_;
    };

    std::unique_ptr<ICollControl> CreateCollControl(TTermColl& block) override {
        log += "block" + std::to_string(block.Depth()) + " ";
        return std::make_unique<Control>(alive);
    }
    std::unique_ptr<IItemControl> CreateItemControl(TTermItem& item) override {
        log += "row(" + item.Term()->FieldName + ") ";
        return std::make_unique<Control>(alive);
    }
    void LayoutRoot(TTermColl&) override { log += "layout "; }
    void FocusJoinBox(TTermItem& item) override { log += "focus(" + item.JoinOp() + ") "; }
    void BeginUpdate() override { log += "begin "; }
    void EndUpdate() override { log += "end "; }

    std::string Take() { return std::exchange(log, {}); }

    std::string log;
    int alive = 0;
};

TEST(TermsDesignerHooks, LoadingATextBuildsControlsWithoutRelayingOutEachRow) {
    RecordingHost host;
    {
        TTerms terms(nullptr, &host);
        EXPECT_TRUE(terms.HasDesigner());
        EXPECT_EQ(host.Take(), "block0 layout ");

        terms.SetText("s\x07" "and\x07SUBJ\x07%REGEX%\x07" "a\x07\x08\x08x\x07or\x09i\x07" "and\x07READFLAG\x07=\x07"
                      "0\x07\x08\x0B");
        EXPECT_EQ(host.Take(), "begin row(SUBJ) block1 row(READFLAG) layout end ");
        EXPECT_TRUE(terms.LayoutEnabled);
        EXPECT_EQ(host.alive, 4);

        // One row added by hand is laid out and focused at once.
        terms.Items().AddItem("s\x07or\x07TOEMAIL");
        EXPECT_EQ(host.Take(), "row(TOEMAIL) layout focus(or) ");
        terms.Items().AddBlock("and");
        EXPECT_EQ(host.Take(), "block1 layout focus(and) ");
        EXPECT_EQ(host.alive, 6);

        // A failing text still ends the update; the rows read before it stay.
        EXPECT_THROW(terms.SetText("s\x07" "and\x07SUBJ\x07\x07\x07\x08\x08q\x07\x08"), Error);
        EXPECT_EQ(host.Take(), "begin row(SUBJ) layout end ");
        EXPECT_TRUE(terms.LayoutEnabled);
        EXPECT_EQ(host.alive, 2);
    }
    EXPECT_EQ(host.alive, 0);
}

}  // namespace
}  // namespace qb
