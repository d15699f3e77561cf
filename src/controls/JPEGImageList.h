#pragma once

#include "platform/db/component.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <vector>

namespace Tarquil {

// A picture held as JPEG data. Assigning a JPEG copies its compressed bytes unchanged; assigning a
// bitmap compresses it with CompressionQuality.
class TJPEGImage {
public:
    int CompressionQuality = 90;

    void Assign(const TJPEGImage& source) { FData = source.FData; }
    // EConvertError when the image is null or cannot be compressed.
    void Assign(const QImage& source);
    // EConvertError when the bytes are not a JPEG picture.
    void LoadFromData(const QByteArray& data);
    const QByteArray& Data() const { return FData; }
    bool Empty() const { return FData.isEmpty(); }
    // The decoded picture; a null image when empty.
    QImage ToImage() const;

private:
    QByteArray FData;
};

// JPEG copies of the pictures a runtime produces, numbered from 1 in the order they are added.
class TCustomJPEGImageList : public TComponent {
    Q_OBJECT
public:
    explicit TCustomJPEGImageList(TComponent* owner = nullptr);
    ~TCustomJPEGImageList() override;

    // The 1-based number of the new image (Count after the append).
    int Add(const TJPEGImage& source);
    int Add(const QImage& source);
    void Insert(int index, const TJPEGImage& source);
    void Replace(int index, const TJPEGImage& source);
    void Delete(int index);
    void Move(int currentIndex, int newIndex);
    void Clear();
    void GetJPEG(int index, TJPEGImage& destination) const;
    void GetJPEG(int index, QImage& destination) const;
    // The stored JPEG bytes; ERangeError outside 0..Count-1.
    const QByteArray& Data(int index) const;
    int Count() const { return int(FJPEGList.size()); }

    std::function<void(TCustomJPEGImageList*)> OnChange;

protected:
    void Change();

private:
    std::vector<TJPEGImage> FJPEGList;
    int FUpdateCount = 0;
    bool FChanged = false;

    void CheckIndex(int index, int high) const;
};

class TJPEGImageList : public TCustomJPEGImageList {
    Q_OBJECT
public:
    using TCustomJPEGImageList::TCustomJPEGImageList;
};

} // namespace Tarquil
