// The layer tree on the test view: what a publication carries and when, the tree's shape
// rules, the ease-out curve of explicit fades, and display links firing every n-th frame.
#include "engine/platform/fake/fake_view.hpp"
#include "engine/platform/transaction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephrane::platform {
namespace {

TEST(Transactions, onlyTheOutermostCommitPublishes) {
    FakeView view;
    auto a = Layer::make(), b = Layer::make();
    view.layer()->addSublayer(a);
    view.layer()->addSublayer(b);
    view.clearCommits();

    Transaction::begin();
    a->setPosition({1, 2});
    Transaction::begin();
    b->setOpacity(0.5f);
    a->setContents(PixelBuffer::makeWithoutSurface(2, 2));
    Transaction::commit();
    EXPECT_TRUE(view.commits().empty());
    EXPECT_EQ(Transaction::depth(), 1);
    Transaction::commit();
    EXPECT_EQ(Transaction::depth(), 0);

    ASSERT_EQ(view.commits().size(), 1u);
    const auto& ups = view.commits()[0].updates;
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].layer, a);  // in the order the layers first changed
    EXPECT_EQ(ups[0].changes, geometryChanged | contentsChanged);
    EXPECT_EQ(ups[1].layer, b);
    EXPECT_EQ(ups[1].changes, appearanceChanged);
    EXPECT_EQ(a->changes(), 0u);

    // A commit with nothing open does nothing; a change outside any transaction is published at once.
    Transaction::commit();
    EXPECT_EQ(Transaction::depth(), 0);
    a->setZPosition(3);
    EXPECT_EQ(view.commits().size(), 2u);
    // Setting a value a layer already has is no change.
    a->setZPosition(3);
    EXPECT_EQ(view.commits().size(), 2u);
}

TEST(Transactions, actionsDisabledIsRecordedPerChangeAndInherited) {
    FakeView view;
    auto a = Layer::make(), b = Layer::make(), c = Layer::make();
    for (auto& l : {a, b, c}) view.layer()->addSublayer(l);
    view.clearCommits();
    {
        TransactionScope outer;  // disables
        a->setPosition({1, 1});
        {
            TransactionScope inner(false);
            b->setPosition({1, 1});
            // A layer changed both with and without actions counts as not disabled.
            a->setOpacity(0.2f);
        }
        Transaction::begin();  // a nested transaction starts with its enclosing choice
        c->setPosition({1, 1});
        Transaction::commit();
    }
    EXPECT_FALSE(view.updatesOf(*a).at(0).actionsDisabled);
    EXPECT_FALSE(view.updatesOf(*b).at(0).actionsDisabled);
    EXPECT_TRUE(view.updatesOf(*c).at(0).actionsDisabled);
}

TEST(LayerTree, sublayersMoveAndNeverFormALoop) {
    auto a = Layer::make(), b = Layer::make(), c = Layer::make();
    a->addSublayer(b);
    b->addSublayer(c);
    c->addSublayer(a);  // would make a loop
    b->addSublayer(b);
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_TRUE(c->sublayers().empty());
    EXPECT_EQ(&c->root(), a.get());

    auto d = Layer::make();
    d->addSublayer(c);  // taken out of b first
    EXPECT_TRUE(b->sublayers().empty());
    EXPECT_EQ(c->superlayer(), d.get());
    d->addSublayer(c);  // appended again, still once
    EXPECT_EQ(d->sublayers().size(), 1u);

    // A superlayer going away leaves its sublayers whole and free.
    d.reset();
    EXPECT_EQ(c->superlayer(), nullptr);
}

TEST(LayerTree, aLayerTakenOutIsStillInItsOldTreesPublication) {
    FakeView view;
    auto a = Layer::make();
    view.layer()->addSublayer(a);
    view.clearCommits();
    a->removeFromSuperlayer();
    ASSERT_EQ(view.updatesOf(*a).size(), 1u);
    EXPECT_TRUE(view.updatesOf(*a)[0].changes & treeChanged);
    a->setPosition({5, 5});  // no longer this view's
    EXPECT_EQ(view.updatesOf(*a).size(), 1u);
}

TEST(Fades, easeOutFollowsItsBezier) {
    // Reference points of the cubic Bezier (0,0)-(0.58,1), solved independently.
    struct Case {
        double x, y;
    };
    for (const auto& c : {Case{0, 0}, Case{0.1, 0.1606}, Case{0.25, 0.3781}, Case{0.5, 0.6846}, Case{0.75, 0.9065},
                          Case{1, 1}, Case{-1, 0}, Case{2, 1}}) {
        EXPECT_NEAR(easeOut(c.x), c.y, 1e-3) << "x=" << c.x;
    }
    EXPECT_EQ(easeOut(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Fades, presentationFollowsTheFadeThenTheModel) {
    auto l = Layer::make();
    l->setOpacity(0);
    l->addFade({1, 0, 10, 2});
    struct Case {
        double t;
        float shown;
        bool fading;
    };
    for (const auto& c : {Case{9, 1, true}, Case{10, 1, true}, Case{11, float(1 - easeOut(0.5)), true},
                          Case{12, 0, false}, Case{20, 0, false}}) {
        EXPECT_NEAR(l->presentationOpacity(c.t), c.shown, 1e-6) << c.t;
        EXPECT_EQ(l->isFading(c.t), c.fading) << c.t;
    }
    l->addFade({0.3f, 1, 0, 0});  // no length: the model shows
    EXPECT_FLOAT_EQ(l->presentationOpacity(0), 0);
}

TEST(DisplayLinks, fireOnEveryNthFrameUntilInvalidated) {
    FakeView view({100, 100}, 1, 60);
    std::vector<FrameTime> got;
    auto link = view.makeDisplayLink(30, [&](const FrameTime& t) { got.push_back(t); });
    EXPECT_NEAR(link->nominalInterval(), 2.0 / 60, 1e-12);
    for (int i = 0; i < 6; ++i) view.frame(10 + i / 60.0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[1].display, 10 + 2 / 60.0);
    EXPECT_DOUBLE_EQ(got[1].target, 10 + 3 / 60.0);
    link->invalidate();
    view.frame(11);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(view.liveLinks(), 0);

    view.setRefreshRate(0);
    auto unknown = view.makeDisplayLink(30, [](const FrameTime&) {});
    EXPECT_EQ(unknown->nominalInterval(), 0);
}

TEST(DisplayLinks, aHandlerMayDropItsOwnLink) {
    FakeView view;
    std::unique_ptr<DisplayLink> link;
    int calls = 0;
    link = view.makeDisplayLink(60, [&](const FrameTime&) {
        ++calls;
        link.reset();
    });
    view.frame(1);
    view.frame(2);
    EXPECT_EQ(calls, 1);
}

TEST(DisplayLinks, frameDivisorRoundsTheRatio) {
    struct Case {
        double refresh, fps;
        int n;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : {Case{60, 60, 1}, Case{60, 30, 2}, Case{120, 30, 4}, Case{144, 60, 2}, Case{60, 24, 3},
                          Case{60, 120, 1}, Case{0, 30, 1}, Case{60, 0, 1}, Case{nan, 30, 1}, Case{60, inf, 1},
                          Case{1e9, 1e-9, 1000}}) {
        EXPECT_EQ(frameDivisor(c.refresh, c.fps), c.n) << c.refresh << "/" << c.fps;
    }
}

}  // namespace
}  // namespace zephrane::platform
