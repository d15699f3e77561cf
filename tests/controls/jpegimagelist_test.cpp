/*
 * Checks the numbering, stored bytes, errors and change notices of a JPEG image store.
 */
#include "controls/JPEGImageList.h"
#include "picturetestutil.h"
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tarquil {
namespace {

QImage Picture(QColor color)
{
    return FilledPicture(8, 6, color);
}

QByteArray Encoded(const QImage& image, const char* format)
{
    return EncodedPicture(image, format);
}

// Add returns the new count, starting at 1, while Data, Delete and GetJPEG take an index from 0.
TEST(JPEGImageListTest, NumbersFromOneAndKeepsJpegBytes)
{
    int changes = 0;
    auto owned = std::make_unique<TJPEGImageList>();
    TJPEGImageList& store = *owned;
    store.OnChange = [&](TCustomJPEGImageList*) { ++changes; };
    store.Clear();
    EXPECT_EQ(changes, 1);

    TJPEGImage jpeg;
    QByteArray bytes = Encoded(Picture(Qt::red), "JPG");
    jpeg.LoadFromData(bytes);
    EXPECT_EQ(store.Add(jpeg), 1);
    EXPECT_EQ(store.Add(Picture(Qt::blue)), 2);
    EXPECT_EQ(store.Data(0), bytes);
    store.Delete(0);
    EXPECT_EQ(store.Add(jpeg), 2);
    QImage out;
    store.GetJPEG(0, out);
    EXPECT_EQ(out.size(), QSize(8, 6));
    // One from Clear, two from the first Adds, one from Delete and one from the last Add.
    EXPECT_EQ(changes, 5);

    // With two pictures, index 2 is past the end. The failing calls must leave both the count and
    // the change counter as they were.
    EXPECT_THROW(store.Delete(2), ERangeError);
    EXPECT_THROW(store.Insert(3, jpeg), ERangeError);
    EXPECT_THROW(jpeg.LoadFromData(QByteArray("not a picture")), EConvertError);
    EXPECT_THROW(store.Add(QImage()), EConvertError);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(changes, 5);
    owned.reset(); // freeing clears the store once more
    EXPECT_EQ(changes, 6);
}

} // namespace
} // namespace Tarquil
