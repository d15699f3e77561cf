#include "JPEGImageList.h"

#include "platform/rtl/exceptions.h"

#include <QBuffer>

namespace Tarquil {

void TJPEGImage::Assign(const QImage& source)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (source.isNull() || !source.save(&buffer, "JPG", CompressionQuality))
        throw EConvertError(QStringLiteral("Cannot assign a picture to a TJPEGImage"));
    FData = data;
}

void TJPEGImage::LoadFromData(const QByteArray& data)
{
    QImage probe;
    if (!probe.loadFromData(data, "JPG"))
        throw EConvertError(QStringLiteral("JPEG error #53"));
    FData = data;
}

QImage TJPEGImage::ToImage() const
{
    QImage image;
    if (!FData.isEmpty())
        image.loadFromData(FData, "JPG");
    return image;
}

TCustomJPEGImageList::TCustomJPEGImageList(TComponent* owner)
    : TComponent(owner)
{
}

TCustomJPEGImageList::~TCustomJPEGImageList()
{
    FJPEGList.clear();
    FChanged = true;
    if (OnChange) {
        try {
            OnChange(this);
        } catch (...) {
        }
    }
}

void TCustomJPEGImageList::CheckIndex(int index, int high) const
{
    if (index < 0 || index > high)
        throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

int TCustomJPEGImageList::Add(const TJPEGImage& source)
{
    TJPEGImage image;
    image.Assign(source);
    FJPEGList.push_back(std::move(image));
    int number = Count();
    Change();
    return number;
}

int TCustomJPEGImageList::Add(const QImage& source)
{
    TJPEGImage image;
    image.Assign(source);
    return Add(image);
}

void TCustomJPEGImageList::Insert(int index, const TJPEGImage& source)
{
    CheckIndex(index, Count());
    FJPEGList.insert(FJPEGList.begin() + index, source);
    Change();
}

void TCustomJPEGImageList::Replace(int index, const TJPEGImage& source)
{
    CheckIndex(index, Count() - 1);
    FJPEGList[size_t(index)].Assign(source);
    Change();
}

void TCustomJPEGImageList::Delete(int index)
{
    CheckIndex(index, Count() - 1);
    FJPEGList.erase(FJPEGList.begin() + index);
    Change();
}

void TCustomJPEGImageList::Move(int currentIndex, int newIndex)
{
    CheckIndex(currentIndex, Count() - 1);
    CheckIndex(newIndex, Count() - 1);
    if (currentIndex != newIndex) {
        TJPEGImage image = FJPEGList[size_t(currentIndex)];
        FJPEGList.erase(FJPEGList.begin() + currentIndex);
        FJPEGList.insert(FJPEGList.begin() + newIndex, std::move(image));
    }
    Change();
}

void TCustomJPEGImageList::Clear()
{
    FJPEGList.clear();
    Change();
}

void TCustomJPEGImageList::GetJPEG(int index, TJPEGImage& destination) const
{
    destination.Assign(FJPEGList[size_t((CheckIndex(index, Count() - 1), index))]);
}

void TCustomJPEGImageList::GetJPEG(int index, QImage& destination) const
{
    destination = FJPEGList[size_t((CheckIndex(index, Count() - 1), index))].ToImage();
}

const QByteArray& TCustomJPEGImageList::Data(int index) const
{
    CheckIndex(index, Count() - 1);
    return FJPEGList[size_t(index)].Data();
}

void TCustomJPEGImageList::Change()
{
    FChanged = true;
    if (FUpdateCount < 1 && OnChange)
        OnChange(this);
}

} // namespace Tarquil
