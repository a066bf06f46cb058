/*
 * Checks that scene instances made from one design share no state, and how lookups answer for
 * names and parts that are not there. The first test changes instance A, copies it, compares the
 * copy with A and then changes the copy to see that A stays as it was. Text, tag, visibility,
 * animation position and on-air state are each followed this way or against a second instance.
 */
#include "tests/gvengine/EngineTestSupport.h"

using namespace gvenginetest;

namespace {

// The named object must carry text, since QueryText gives null for other kinds such as a Rect. An
// unknown name fails the test and returns an empty string.
QString TextOf(const gvPtr<IgvScene>& Scene, const char* Name)
{
    gvPtr<IgvSceneObject> object;
    EXPECT_TRUE(Scene->GetObject(QLatin1String(Name), object));
    return object ? object->QueryText()->ReadText() : QString();
}

void Write(const gvPtr<IgvScene>& Scene, const char* Name, const QString& Text)
{
    gvPtr<IgvSceneObject> object;
    // A failed ASSERT leaves only this helper; the calling test runs on with the text unchanged.
    ASSERT_TRUE(Scene->GetObject(QLatin1String(Name), object));
    object->QueryText()->WriteText(Text);
}

} // namespace

TEST(Instances, InstancesAndCopiesKeepTheirOwnState)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> a = NewScene(engine, "LowerThird");
    gvPtr<IgvScene> b = NewScene(engine, "LowerThird");
    const QString design = TextOf(a, "text1A");
    Write(a, "text1A", "Only in A");
    // Both instances existed before the write, so B still showing the design text proves that the
    // text is held per instance.
    EXPECT_EQ(TextOf(b, "text1A"), design);

    a->SetTag(5);
    gvPtr<IgvSceneObject> avatar;
    ASSERT_TRUE(a->GetObject(QStringLiteral("avatar1A"), avatar));
    avatar->SetVisible(false);
    gvPtr<IgvAnimController> inA;
    a->GetAnimation(QStringLiteral("In"), inA);
    inA->SetPosition(12);

    gvPtr<IgvScene> copy;
    ASSERT_TRUE(a->CopyScene(copy));
    EXPECT_FALSE(copy == a);
    // The copy starts as A stood...
    EXPECT_EQ(TextOf(copy, "text1A"), "Only in A");
    EXPECT_EQ(copy->GetTag(), 5);
    gvPtr<IgvSceneObject> copyAvatar;
    copy->GetObject(QStringLiteral("avatar1A"), copyAvatar);
    EXPECT_FALSE(copyAvatar->GetVisible());
    gvPtr<IgvAnimController> inCopy;
    copy->GetAnimation(QStringLiteral("In"), inCopy);
    EXPECT_EQ(inCopy->GetPosition(), 12);
    // Compares the pictures pixel by pixel, which also catches state that the getters above do not
    // report.
    EXPECT_EQ(Render(copy), Render(a));
    // ...then goes its own way.
    Write(copy, "text1A", "Only in the copy");
    copy->SetTag(6);
    copyAvatar->SetVisible(true);
    inCopy->SetPosition(0);
    EXPECT_EQ(TextOf(a, "text1A"), "Only in A");
    EXPECT_EQ(a->GetTag(), 5);
    EXPECT_FALSE(avatar->GetVisible());
    EXPECT_EQ(inA->GetPosition(), 12);

    // On air is per instance too.
    a->SetOnline(0, 20, true, 0);
    EXPECT_TRUE(a->IsOnline());
    EXPECT_FALSE(b->IsOnline());
    EXPECT_FALSE(copy->IsOnline());
    a->SetOffline(0);
}

TEST(Instances, ObjectsAndAnimationsAreLookedUpByExactName)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    gvPtr<IgvSceneObject> object;
    gvPtr<IgvAnimController> controller;
    // Differs from text1A only in case, which is enough for the lookup to miss.
    EXPECT_FALSE(scene->ObjectExists(QStringLiteral("TEXT1A")));
    EXPECT_FALSE(scene->GetObject(QStringLiteral("nothing"), object));
    EXPECT_FALSE(object);
    EXPECT_FALSE(scene->AnimationExists(QStringLiteral("in")));
    EXPECT_FALSE(scene->GetAnimation(QStringLiteral("Loop"), controller));
    ASSERT_TRUE(scene->GetObject(QStringLiteral("panel"), object));
    EXPECT_EQ(object->GetTypeName(), "Rect");
    EXPECT_FALSE(object->QueryText());
    gvPtr<IgvMaterial> material;
    EXPECT_FALSE(object->GetObjectMaterial(0, material));
    gvPtr<IgvMetadata> metadata;
    gvPtr<IgvScene> member = NewScene(engine, "CrawlPost");
    EXPECT_FALSE(member->GetMetadata(metadata));
    // A scene without metadata still has a director, so callers get an object with no blocks
    // rather than null.
    EXPECT_TRUE(member->GetSceneDirector());
    EXPECT_EQ(member->GetSceneDirector()->GetBlockCount(), 0);
}
