/*
 * Checks how a music layer moves between the data store and a Visualizer. A first load writes one
 * default record and pushes it into the Visualizer. The defaults are foreground 17 for an RGB
 * keyboard and 1 otherwise, amplitude 300, background 0 and brightness 100. Setters persist, so a
 * second MusicLayer over the same store reloads the changed values. A load that cannot read the
 * store leaves the Visualizer's picture untouched.
 */
#include "app/lighting/MusicLayer.h"

#include <gtest/gtest.h>

#include "tests/app/lighting/LightingTestSupport.h"

namespace kl {
namespace {

TEST(MusicLayerTest, FirstLoadMakesTheDefaultLayerAndChangesAreKept) {
  // Each pass builds its own rig, so the RGB and non-RGB cases each start from an empty store.
  for (const bool rgb : {true, false}) {
    test::LightRig rig(301);
    Visualizer music;
    MusicLayer layer(rig.store, music);
    MusicLayerRecord shown;
    ASSERT_TRUE(layer.Load(rgb, shown));
    EXPECT_EQ(shown.foreMode, rgb ? 17 : 1);
    EXPECT_EQ(shown.foreAmplitude, 300);
    EXPECT_EQ(shown.backMode, 0);
    EXPECT_EQ(shown.backBrightness, 100);
    EXPECT_EQ(music.Foreground(), rgb ? 17 : 1);
    EXPECT_EQ(music.Amplitude(), 300);
    EXPECT_EQ(rig.store.CountMusicLayers(), 1);

    EXPECT_TRUE(layer.SetForeground(13));
    EXPECT_FALSE(layer.SetForeground(21)) << "no such pattern";
    // The reload below reads this back as amplitude 1000, not 500.
    EXPECT_TRUE(layer.SetAmplitudeSlider(500));  // the slider ends at 200
    EXPECT_TRUE(layer.SetBackground(7));
    // A negative brightness reads back as 0.
    EXPECT_TRUE(layer.SetBackgroundBrightness(-4));

    Visualizer again;
    MusicLayer reloaded(rig.store, again);
    ASSERT_TRUE(reloaded.Load(rgb, shown));
    // Saving changes and reloading update the one record; no second one is added.
    EXPECT_EQ(rig.store.CountMusicLayers(), 1);
    EXPECT_EQ(shown.foreMode, 13);
    EXPECT_EQ(shown.foreAmplitude, 1000);
    EXPECT_EQ(shown.backMode, 7);
    EXPECT_EQ(shown.backBrightness, 0);
    EXPECT_EQ(again.Foreground(), 13);
    EXPECT_EQ(again.Amplitude(), 1000);
    EXPECT_EQ(again.Background(), 7);
    EXPECT_EQ(again.BackgroundBrightness(), 0);
  }
}

TEST(MusicLayerTest, UnreadableLayerLeavesThePictureAsItWas) {
  test::LightRig rig(301);
  // With the store closed, Load has nothing to read and must fail.
  rig.store.Close();
  Visualizer music;
  music.SetForeground(9);
  MusicLayer layer(rig.store, music);
  MusicLayerRecord shown;
  EXPECT_FALSE(layer.Load(true, shown));
  EXPECT_EQ(music.Foreground(), 9);
}

}  // namespace
}  // namespace kl
