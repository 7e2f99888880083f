#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Support/UiProbe.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(Gallery, EveryEntryDrawsLightAndDark)
{
    ASSERT_FALSE(Gallery::shared().entries().empty());
    for (const auto& entry : Gallery::shared().entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(Gallery::shared().find(entry.name), &entry);
        QImage pictures[2];
        int i = 0;
        for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            GalleryServices fake;
            pictures[i] = Gallery::snapshot(entry.make(fake.services), entry.size, scheme);
            EXPECT_EQ(pictures[i].size(), entry.size);
            EXPECT_GT(test::colourCount(pictures[i]), 16); // a picture, not a blank
            ++i;
        }
        EXPECT_NE(pictures[0], pictures[1]);
    }
}

} // namespace
} // namespace moxly
