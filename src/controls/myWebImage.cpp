/*
 * Loads pictures from bytes, files, resources or URLs, decodes them and shows them in a widget
 * that can animate GIFs. Loaded bytes go through SetBytes, which keeps them, lists a GIF's frames
 * and decodes the current one; Changed then makes the widget repaint, resize if asked and return
 * to frame 0. An asynchronous download runs on a detached thread that shares a TDownLoadShared
 * with the picture and queues its calls to the application's event loop, so that loop has to run
 * for the download to finish. The animation timer moves on with SetFrame and then asks
 * GetFrameTime how long the new frame stays.
 */
#include "myWebImage.h"

#include "picturedata.h"
#include "platform/net/picturedownload.h"
#include "platform/net/transfer.h"
#include "platform/ui/guarded.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Tarquil {

namespace {

// Little-endian 16-bit value: the bytes 2C 01 give 0x012C, 300. The caller has to make sure that
// at + 1 is inside the data.
int Word(const QByteArray& data, qsizetype at)
{
    return uchar(data[at]) | (uchar(data[at + 1]) << 8);
}

// The offset after the data sub-blocks starting at `at`; -1 when they run past the end.
qsizetype SkipSubBlocks(const QByteArray& data, qsizetype at)
{
    // With the bytes 02 AA BB 00 and `at` 0, the length 2 moves `at` to 3, the zero length there
    // ends the chain and 4 is returned. A length that leads past the end just ends the loop.
    while (at < data.size()) {
        const int length = uchar(data[at]);
        ++at;
        if (length == 0)
            return at;
        at += length;
    }
    return -1;
}

// The GIF's blocks walked in order; a frame counts once its image data ends within the bytes.
void ParseGif(const QByteArray& data, int& screenWidth, int& screenHeight, std::vector<TGifFrame>& frames)
{
    frames.clear();
    screenWidth = screenHeight = 0;
    // The signature takes 6 bytes and the logical screen descriptor 7, so this check also covers
    // the fixed reads at offsets 6 to 10.
    if (data.size() < 13 || !data.startsWith("GIF8"))
        return;
    screenWidth = Word(data, 6);
    screenHeight = Word(data, 8);
    qsizetype at = 13;
    // A global colour table follows when the top bit is set, with 2^(n+1) entries of 3 bytes for
    // the low three bits n. For n = 7 that is 768 bytes, and the blocks start at 781.
    if (uchar(data[10]) & 0x80)
        at += 3 * (qsizetype(1) << ((uchar(data[10]) & 7) + 1));
    // Holds the values of the last graphic control extension until an image uses them. It is reset
    // after each frame, so a frame without its own extension gets the defaults.
    TGifFrame control;
    // The -1 of SkipSubBlocks ends the walk here; frames already listed are kept.
    while (at > 0 && at < data.size()) {
        const uchar block = uchar(data[at]);
        if (block == 0x21 && at + 1 < data.size()) {
            const uchar label = uchar(data[at + 1]);
            at += 2;
            // `at` stays on the extension's size byte, so SkipSubBlocks below steps over these 4
            // bytes as an ordinary sub-block, whether or not they were read.
            if (label == 0xF9 && at + 5 < data.size() && uchar(data[at]) == 4) {
                const uchar packed = uchar(data[at + 1]);
                // A packed byte of 0x09 gives transparent (bit 0 set) and disposal (9 >> 2) & 7 =
                // 2.
                control.Transparent = packed & 1;
                control.Disposal = (packed >> 2) & 7;
                control.Delay = Word(data, at + 2);
            }
            at = SkipSubBlocks(data, at);
        } else if (block == 0x2C && at + 10 <= data.size()) {
            // Starts as a copy of the pending extension values; the descriptor then supplies the
            // position and size.
            TGifFrame frame = control;
            frame.Left = Word(data, at + 1);
            frame.Top = Word(data, at + 3);
            frame.Width = Word(data, at + 5);
            frame.Height = Word(data, at + 7);
            const uchar packed = uchar(data[at + 9]);
            at += 10;
            if (packed & 0x80)
                at += 3 * (qsizetype(1) << ((packed & 7) + 1));
            at = at < data.size() ? SkipSubBlocks(data, at + 1) : -1; // after the LZW code size
            if (at < 0)
                break;
            frames.push_back(frame);
            control = {};
        } else {
            break; // the trailer, or bytes that are no block
        }
    }
}

} // namespace

// One asynchronous download, shared by the picture and its worker thread. The worker hands each
// event to the UI thread and waits for it there; the picture's destructor sets Abandoned, after
// which nothing touches the picture and the worker stops at its next callback.
struct TDownLoadShared : std::enable_shared_from_this<TDownLoadShared> {
    // Guards Abandoned and Picture, and also the Done and Answer of each call made by Ask.
    std::mutex Mutex;
    // Signalled for an answer and for abandonment, so a waiting worker has to check which of the
    // two happened.
    std::condition_variable Answered;
    bool Abandoned = false;
    TWebPicture* Picture = nullptr; // dereferenced on the UI thread only, while not abandoned

    bool IsAbandoned()
    {
        std::lock_guard lock(Mutex);
        return Abandoned;
    }

    // Runs in the picture's destructor. Changing the flag under the lock keeps a worker from
    // missing the wake-up between testing its condition and going to sleep.
    void Abandon()
    {
        {
            std::lock_guard lock(Mutex);
            Abandoned = true;
            Picture = nullptr;
        }
        Answered.notify_all();
    }

    // Runs `question` on the UI thread with the picture and waits for its answer; false at once
    // when the picture is gone.
    bool Ask(std::function<bool(TWebPicture&)> question)
    {
        struct TCall {
            bool Done = false;
            bool Answer = false;
        };
        // Shared with the queued call, because an abandoned worker leaves Ask before that call has
        // run, and the call still writes its result here.
        auto call = std::make_shared<TCall>();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || IsAbandoned())
            return false;
        // Keeps the mutex and the condition alive for the queued call, even if the picture and the
        // worker have both let go of them.
        auto self = shared_from_this();
        // Ask must not be called on the application's own thread: the wait below would block the
        // event loop that has to run this call.
        QMetaObject::invokeMethod(
            app,
            [self, call, question = std::move(question)] {
                // The pointer is copied under the lock but the question runs without it: a handler
                // may free the picture, whose destructor locks the same mutex in Abandon and would
                // deadlock. The copy stays valid up to the question only if pictures are freed on
                // the UI thread.
                TWebPicture* picture = nullptr;
                {
                    std::lock_guard lock(self->Mutex);
                    if (!self->Abandoned)
                        picture = self->Picture;
                }
                bool answer = false;
                if (picture)
                    answer = question(*picture);
                {
                    std::lock_guard lock(self->Mutex);
                    // Set even when there was no picture to ask, so the worker is released in
                    // either case.
                    call->Done = true;
                    call->Answer = answer;
                }
                self->Answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(Mutex);
        Answered.wait(lock, [&] { return call->Done || Abandoned; });
        return call->Done && call->Answer;
    }
};

TWebPicture::TWebPicture(QObject* parent)
    : QObject(parent)
{
}

TWebPicture::~TWebPicture()
{
    // FDownload is set only from the start of an asynchronous download until DownLoadFinished. The
    // thread is detached, so the destructor does not wait for the transfer to end.
    if (FDownload)
        FDownload->Abandon();
}

void TWebPicture::Changed()
{
    Raise(OnChange, this);
}

// Drops the content without raising an event. FFrame is kept, so SetBytes decodes the frame number
// that was selected before, and the recorded transparency and disposal stay until the next
// GetFrameTime.
void TWebPicture::Clear()
{
    FDatastream.clear();
    FImage = QImage();
    FIsEmpty = true;
    FFrames.clear();
    FGif = false;
    FReader.reset();
    FReaderNext = 0;
    FDecodedFrame = 0;
    FFrameXPos = FFrameYPos = FFrameXSize = FFrameYSize = 0;
    FAnimMaxX = FAnimMaxY = 0;
}

// On success the caller has to call Changed. On failure the picture is emptied and OnChange raised
// before the exception leaves, so callers must not raise it again.
void TWebPicture::SetBytes(const QByteArray& data)
{
    Clear();
    FDatastream = data;
    FGif = IsGIF();
    if (FGif)
        ParseGif(FDatastream, FAnimMaxX, FAnimMaxY, FFrames);
    if (!DecodeFrame(FFrame)) {
        const bool metafile = PictureFormatOf(data) == TPictureFormat::Metafile;
        Clear();
        Changed();
        throw Exception(metafile ? QStringLiteral("Could not load image. ") + MetafileMessage()
                                 : QStringLiteral("Could not load image. Invalid format"));
    }
    FIsEmpty = false;
}

bool TWebPicture::DecodeFrame(int frame)
{
    // GIF data without a complete frame also comes here and is decoded as a still picture, the
    // same for each frame number.
    if (!FGif || FFrames.empty()) {
        FImage = DecodePicture(FDatastream);
        FDecodedFrame = frame;
        return !FImage.isNull();
    }
    // Frame 0 shows the first frame; one past the last, the last.
    const int wanted = std::clamp(frame, 1, int(FFrames.size()));
    // The reader only goes forward. After frame 3, FReaderNext is 4: asking for frame 4 costs one
    // read, while frame 2, or 3 again, starts over from frame 1. Past this block FReaderNext is at
    // most `wanted`, so the loop below reads at least once.
    if (!FReader || FReaderNext > wanted) {
        FReader.reset();
        // QBuffer ignores setData while it is open, so it is closed first; the reader that used it
        // is already gone.
        FReaderBuffer.close();
        FReaderBuffer.setData(FDatastream);
        FReaderBuffer.open(QIODevice::ReadOnly);
        FReader = std::make_unique<QImageReader>(&FReaderBuffer, "GIF");
        FReaderNext = 1;
    }
    QImage image;
    while (FReaderNext <= wanted) {
        image = FReader->read();
        if (image.isNull()) {
            // The failed reader is dropped, so the next request starts again at frame 1. FImage is
            // not touched and still holds the earlier image.
            FReader.reset();
            return false;
        }
        ++FReaderNext;
    }
    FImage = image;
    // Records the number asked for, not the clamped one, because SetFrame compares it with the
    // value it is given.
    FDecodedFrame = frame;
    // Frame 0 shows the same image as frame 1 but reports an empty FrameRect.
    if (frame >= 1) {
        const TGifFrame& shown = FFrames[size_t(wanted - 1)];
        FFrameXPos = shown.Left;
        FFrameYPos = shown.Top;
        FFrameXSize = shown.Width;
        FFrameYSize = shown.Height;
    } else {
        FFrameXPos = FFrameYPos = FFrameXSize = FFrameYSize = 0;
    }
    return true;
}

void TWebPicture::Assign(const TWebPicture* source)
{
    if (!source) {
        Clear();
        Changed();
        return;
    }
    // Copied before Clear, which would empty the bytes if a picture were assigned to itself.
    const QByteArray data = source->FDatastream;
    Clear();
    // An empty source is a valid assignment; SetBytes would throw for it.
    if (data.isEmpty()) {
        Changed();
        return;
    }
    SetBytes(data);
    Changed();
}

void TWebPicture::LoadFromStream(QIODevice* stream)
{
    if (!stream)
        return;
    LoadFromData(stream->readAll());
}

void TWebPicture::LoadFromData(const QByteArray& data)
{
    SetBytes(data);
    Changed();
}

void TWebPicture::SaveToStream(QIODevice& stream) const
{
    stream.write(FDatastream);
}

void TWebPicture::LoadFromFile(const QString& fileName)
{
    // Through the file transfer: "\" separates folders and a name under another letter case is found.
    QString path = fileName;
    path.replace(u'\\', u'/');
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (path.isEmpty()
        || !DownloadToStream(
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded), buffer)) {
        Clear();
        Changed();
        return;
    }
    // A failing SetBytes has already cleared the picture and raised OnChange, so only the success
    // path calls Changed.
    try {
        SetBytes(data);
    } catch (const Exception&) {
        return; // the picture is empty, as after any failed file load
    }
    Changed();
}

void TWebPicture::LoadFromResourceName(const QString& name)
{
    QFile resource(QStringLiteral(":/") + name);
    if (!name.isEmpty() && resource.open(QIODevice::ReadOnly))
        LoadFromData(resource.readAll());
}

void TWebPicture::LoadFromResourceID(int id)
{
    QFile resource(QStringLiteral(":/%1").arg(id));
    if (!resource.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource %1 not found").arg(id));
    LoadFromData(resource.readAll());
}

void TWebPicture::LoadFromURL(const QString& url)
{
    FFrame = 0;
    const QString upper = url.toUpper();
    if (upper.startsWith(QStringLiteral("RES://"))) {
        ID = url;
        if (url.size() > 6)
            LoadFromResourceName(url.mid(6));
    } else if (url.startsWith(QStringLiteral("\\\\"))) {
        ID = url;
        LoadFromFile(url);
    } else if (upper.startsWith(QStringLiteral("FILE://"))) {
        ID = url;
        if (url.size() > 7)
            LoadFromFile(url.mid(7));
    } else if (!Asynch) {
        FURL = url;
        ID = url;
        Download(url);
    } else if (!FThreadBusy) {
        FURL = url;
        FThreadBusy = true;
        StartDownLoadThread(url);
    }
}

// Blocks until the transfer ends. Bytes that cannot be decoded throw from SetBytes to the caller
// of LoadFromURL, whereas the asynchronous path reports them through OnDownLoadError.
void TWebPicture::Download(const QString& url)
{
    // A handler may free the picture: nothing of it is touched afterwards.
    QPointer<TWebPicture> self(this);
    TPictureRequest request;
    request.Url = url;
    request.CheckContentLength = CheckContentLength;
    request.OnProgress = [&](uint32_t size, uint32_t total) {
        if (self && OnDownLoadProgress)
            guarded([&] { OnDownLoadProgress(this, size, total); });
    };
    request.OnCancel = [&] {
        bool cancel = false;
        if (self && OnDownLoadCancel)
            guarded([&] { OnDownLoadCancel(this, cancel); });
        return cancel;
    };
    request.Abandoned = [&] { return self.isNull(); };
    const TPictureReply reply = DownloadPicture(request);
    if (!self)
        return;
    // An outcome other than Done and Failed raises nothing and leaves the picture as it was.
    if (reply.Outcome == TPictureReply::Done) {
        SetBytes(reply.Bytes);
        Changed();
        if (self && OnDownLoadComplete)
            guarded([&] { OnDownLoadComplete(this); });
    } else if (reply.Outcome == TPictureReply::Failed && OnDownLoadError) {
        guarded([&] { OnDownLoadError(this, reply.Error); });
    }
}

void TWebPicture::StartDownLoadThread(const QString& url)
{
    auto shared = std::make_shared<TDownLoadShared>();
    shared->Picture = this;
    FDownload = shared;
    // The worker gets copies of the URL and the length option, so it reads no field of the picture
    // off the UI thread. A later change of CheckContentLength does not affect this download.
    std::thread([shared, url, checkLength = CheckContentLength] {
        TPictureRequest request;
        request.Url = url;
        request.CheckContentLength = checkLength;
        request.OnProgress = [&](uint32_t size, uint32_t total) {
            // The answer is not used, but the worker still waits for it, so a slow progress
            // handler slows the transfer.
            shared->Ask([size, total](TWebPicture& picture) {
                if (picture.OnDownLoadProgress)
                    guarded([&] { picture.OnDownLoadProgress(&picture, size, total); });
                return false;
            });
        };
        request.OnCancel = [&] {
            // Ask gives false for a freed picture, which means "do not cancel" here; the Abandoned
            // callback below is what reports that case to the transfer.
            return shared->Ask([](TWebPicture& picture) {
                bool cancel = false;
                if (picture.OnDownLoadCancel)
                    guarded([&] { picture.OnDownLoadCancel(&picture, cancel); });
                return cancel;
            });
        };
        request.Abandoned = [&] { return shared->IsAbandoned(); };
        TPictureReply reply = DownloadPicture(request);
        shared->Ask([&reply](TWebPicture& picture) {
            picture.DownLoadFinished(reply.Outcome, reply.Bytes, reply.Error);
            return false;
        });
    }).detach();
}

void TWebPicture::DownLoadFinished(int outcome, const QByteArray& bytes, const QString& error)
{
    QPointer<TWebPicture> self(this);
    // Released before the handlers run. If one of them frees the picture, the destructor then does
    // not call Abandon, so the worker goes on waiting in Ask and its reply, to which `bytes` and
    // `error` refer, stays alive until this method returns.
    FDownload.reset();
    if (outcome == TPictureReply::Done) {
        QString failure;
        // The text is kept and reported after the catch. SetBytes has raised OnChange by then, and
        // its handler may have freed the picture, hence the test of `self` before OnDownLoadError.
        try {
            SetBytes(bytes);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        if (failure.isEmpty()) {
            Changed();
            if (self && OnDownLoadComplete)
                guarded([&] { OnDownLoadComplete(this); });
        } else if (self && OnDownLoadError) {
            guarded([&] { OnDownLoadError(this, failure); });
        }
    } else if (outcome == TPictureReply::Failed && OnDownLoadError) {
        guarded([&] { OnDownLoadError(this, error); });
    }
    // Cleared last, so an asynchronous LoadFromURL made by one of the handlers above is still
    // ignored.
    if (self)
        FThreadBusy = false;
}

void TWebPicture::Draw(QPainter& painter, const QRect& rect) const
{
    if (FIsEmpty || FImage.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, FImage);
    painter.restore();
}

int TWebPicture::Width() const
{
    // An image 100 pixels wide measures 100 * 144 / 96 = 150 at 144 pixels per inch.
    return FImage.isNull() ? 0 : int(std::lround(double(FImage.width()) * LogPixX / 96));
}

int TWebPicture::Height() const
{
    return FImage.isNull() ? 0 : int(std::lround(double(FImage.height()) * LogPixY / 96));
}

bool TWebPicture::IsGIF() const
{
    return FDatastream.size() >= 5 && FDatastream.startsWith("GIF8");
}

int TWebPicture::FrameCount() const
{
    // A GIF without a complete frame gives 0, not -1.
    return IsGIF() ? int(FFrames.size()) : -1;
}

int TWebPicture::GetFrameTime(int frame)
{
    if (!IsGIF() || frame < 1 || frame > int(FFrames.size()))
        return -1;
    // Frames are numbered from 1 but stored from 0.
    const TGifFrame& f = FFrames[size_t(frame - 1)];
    FFrameTransp = f.Transparent;
    FFrameDisposal = f.Disposal;
    return f.Delay;
}

int TWebPicture::GetMaxWidth() const
{
    if (FImage.isNull())
        return 0;
    return FAnimMaxX != 0 ? FAnimMaxX : Width();
}

int TWebPicture::GetMaxHeight() const
{
    if (FImage.isNull())
        return 0;
    return FAnimMaxY != 0 ? FAnimMaxY : Height();
}

// FFrame takes the value and OnFrameChange is raised even when nothing is decoded, be it for lack
// of bytes, because the frame is already shown or because decoding failed.
void TWebPicture::SetFrame(int value)
{
    FFrame = value;
    if (!FDatastream.isEmpty() && value != FDecodedFrame)
        DecodeFrame(value); // a frame that does not decode leaves the one shown before
    Raise(OnFrameChange, this);
}

// A 20 x 5 picture in a 10 x 10 control has the scale min(0.5, 2) = 0.5. Its height of 2.5 becomes
// 2, and the result is 10 x 2 at (0, 4).
QRect StretchedPictureRect(QSize control, QSize picture)
{
    // Also keeps the divisions below from dividing by zero.
    if (picture.width() <= 0 || picture.height() <= 0)
        return QRect();
    const double scale
        = std::min(double(control.width()) / picture.width(), double(control.height()) / picture.height());
    // Halves to even, as the platform rounds.
    const int width = int(std::nearbyint(picture.width() * scale));
    const int height = int(std::nearbyint(picture.height() * scale));
    return QRect((control.width() - width) / 2, (control.height() - height) / 2, width, height);
}

TWebImage::TWebImage(QWidget* parent)
    : QWidget(parent)
    , FWebPicture(std::make_unique<TWebPicture>())
{
    resize(100, 100);
    // The picture's events are forwarded with the widget as sender. The handlers look up the
    // widget's own events when they run, so those can be assigned at a later time.
    FWebPicture->OnChange = [this](QObject*) { PictureChanged(); };
    FWebPicture->OnFrameChange = [this](QObject*) { FrameChanged(); };
    FWebPicture->OnDownLoadProgress = [this](QObject*, uint32_t size, uint32_t total) {
        if (OnDownLoadProgress)
            OnDownLoadProgress(this, size, total);
    };
    FWebPicture->OnDownLoadCancel = [this](QObject*, bool& cancel) {
        if (OnDownLoadCancel)
            OnDownLoadCancel(this, cancel);
    };
    FWebPicture->OnDownLoadComplete = [this](QObject*) {
        if (OnDownLoadComplete)
            OnDownLoadComplete(this);
    };
    FWebPicture->OnDownLoadError = [this](QObject*, const QString& error) {
        if (OnDownLoadError)
            OnDownLoadError(this, error);
    };
}

TWebImage::~TWebImage()
{
    // The timer goes before the picture that its ticks use. Freeing the picture also abandons a
    // download that is still running.
    FHelperWnd.reset();
    FWebPicture.reset();
}

void TWebImage::SetWebPicture(const TWebPicture* picture)
{
    FWebPicture->Assign(picture);
    update();
}

void TWebImage::SetPicturePosition(TPicturePosition value)
{
    if (value == FPicturePosition)
        return;
    FPicturePosition = value;
    update();
}

void TWebImage::SetAnimate(bool value)
{
    if (value == FAnimate)
        return;
    FAnimate = value;
    if (!value) {
        FHelperWnd.reset();
        return;
    }
    // With both counters at 0 the first tick changes the frame at once.
    FTimerCount = 0;
    FNextCount = 0;
    FHelperWnd = std::make_unique<QTimer>();
    FHelperWnd->setInterval(10);
    connect(FHelperWnd.get(), &QTimer::timeout, this, [this] { guarded([this] { TimerTick(); }); });
    FHelperWnd->start();
}

void TWebImage::Setsrc(const QString& value)
{
    FWebPicture->Assign(nullptr);
    // Both options have to be set before LoadFromURL, which reads them when the load starts;
    // changing Async or CheckContentLength on the widget takes effect with the next source.
    FWebPicture->Asynch = Async;
    FWebPicture->CheckContentLength = CheckContentLength;
    FURL = value;
    if (!value.isEmpty())
        FWebPicture->LoadFromURL(value);
}

void TWebImage::Loaded()
{
    FWebPicture->LogPixX = logicalDpiX();
    FWebPicture->LogPixY = logicalDpiY();
    if (!FWebPicture->Empty())
        FAnimatedGif = FWebPicture->IsGIF() && FWebPicture->FrameCount() > 1;
}

void TWebImage::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    const QByteArray& data = FWebPicture->Data();
    // QFile buffers its writes, so a full disk may show only in flush; without that test the loss
    // would go unnoticed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}

void TWebImage::PictureChanged()
{
    update();
    // An empty picture keeps the control's size and FAnimatedGif as they were; TimerTick tests
    // Empty for itself.
    if (FWebPicture->Empty())
        return;
    if (AutoSize)
        resize(FWebPicture->Width(), FWebPicture->Height());
    FAnimatedGif = FWebPicture->IsGIF() && FWebPicture->FrameCount() > 1;
    // Makes frame 1 the animation's next step. It also raises OnFrameChange, so each load of a
    // non-empty picture raises that event too.
    FWebPicture->SetFrame(0);
}

void TWebImage::FrameChanged()
{
    // This is the method that GetFrameTime recorded last. TimerTick calls it after SetFrame, so
    // during the animation it belongs to the frame just replaced, not to the new one.
    switch (FWebPicture->FrameDisposal()) {
    case 0: // none
    case 3: // restore to previous
        if (isVisible())
            repaint();
        break;
    case 1: // leave in place
    case 2: // restore to background: the whole control, wherever the frame was drawn
        update();
        break;
    default:
        break;
    }
    Raise(OnFrameChange, this);
}

void TWebImage::TimerTick()
{
    if (FWebPicture->Empty() || !FAnimatedGif)
        return;
    // A delay of 5 set at count 0 makes FNextCount 5, so the frame changes again five ticks, about
    // 50 ms, later.
    if (FTimerCount >= FNextCount) {
        const int current = FWebPicture->Frame();
        // Of three frames, 3 is followed by 1, and the 0 set after a load is followed by 1 as
        // well.
        const int next = FWebPicture->FrameCount() <= current ? 1 : current + 1;
        // SetFrame raises OnFrameChange, whose handler may delete this widget.
        QPointer<TWebImage> alive(this);
        FWebPicture->SetFrame(next);
        if (!alive)
            return;
        // Gives -1 if a handler has meanwhile replaced the picture with one that has no such
        // frame; the 10-tick default then applies.
        const int delay = FWebPicture->GetFrameTime(next);
        FNextCount = FTimerCount + (delay > 0 ? delay : 10);
    }
    ++FTimerCount;
}

void TWebImage::paintEvent(QPaintEvent*)
{
    const TWebPicture& picture = *FWebPicture;
    if (picture.Empty())
        return;
    QPainter painter(this);
    const int W = width(), H = height();
    const int w = picture.Width(), h = picture.Height();
    switch (FPicturePosition) {
    case bpTopLeft:
        picture.Draw(painter, QRect(0, 0, w, h));
        break;
    case bpTopRight:
        // A picture larger than the control stays at the left or top edge and is cut off on the
        // other side: with W = 100 and w = 150 the offset is 0, not -50.
        picture.Draw(painter, QRect(std::max(0, W - w), 0, w, h));
        break;
    case bpBottomLeft:
        picture.Draw(painter, QRect(0, std::max(0, H - h), w, h));
        break;
    case bpBottomRight:
        picture.Draw(painter, QRect(std::max(0, W - w), std::max(0, H - h), w, h));
        break;
    case bpCenter:
        picture.Draw(painter, QRect(std::max(0, W - w) / 2, std::max(0, H - h) / 2, w, h));
        break;
    case bpTiled:
        // A width or height of 0 would keep these loops from ever advancing.
        if (w > 0 && h > 0)
            for (int y = 0; y < H; y += h)
                for (int x = 0; x < W; x += w)
                    picture.Draw(painter, QRect(x, y, w, h));
        break;
    case bpStretched:
        picture.Draw(painter, StretchedPictureRect(size(), QSize(w, h)));
        break;
    }
}

void TWebImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position decides whether it counts as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Raise(OnClick, this);
}

void TWebImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Raise(OnDblClick, this);
}

} // namespace Tarquil
