#pragma once

#include "forms/myfrm.h"
#include "picturetestutil.h"
#include "platform/db/connection.h"
#include "platform/xml/xmldocument.h"
#include "runtimefixture.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace Tarquil::Test {

// A runtime on a SQLite file holding `sales` (id, customer, amount) and `products` (prodid, name,
// picture: a 64 x 48 red JPEG for P1, none for P2), with cards made from element texts.
class MediaTest : public RuntimeTest {
protected:
    MediaTest()
    {
        FConnection = ConnectSqlite(FDir.filePath(QStringLiteral("media.db")));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE sales (id INTEGER PRIMARY KEY, customer VARCHAR(20), amount DOUBLE)"));
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO sales VALUES (1, '王小明', 120.5), (2, 'Bob', 80),"
                           " (3, 'Carol', 300)"));
        FConnection->ExecDirect(QStringLiteral(
            "CREATE TABLE products (prodid VARCHAR(10) PRIMARY KEY, name VARCHAR(40), picture IMAGE)"));
        FJpeg = EncodedPicture(FilledPicture(64, 48, Qt::red), "JPG");
        FConnection->ExecDirect(
            QStringLiteral("INSERT INTO products VALUES ('P1', 'Tea', X'%1'), ('P2', 'Cup', NULL)")
                .arg(QString::fromLatin1(FJpeg.toHex())));
        FZib->Connection = FConnection.get();
        FZib->FDriver = QStringLiteral("SQLITE");
    }
    ~MediaTest() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TMyForm*>(widget) != nullptr)
                delete widget;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FZib.reset();
    }

    // The statements of <card>body</card> parsed on `device` outside a run: what they register stays.
    TCard* Parse(const QString& body, const QString& device)
    {
        TCard* card = FZib->Deck()->Add(QStringLiteral("c"));
        card->AssignCardNode(Document(QStringLiteral("<card id='c'>") + body + QStringLiteral("</card>")));
        card->RunState.SetDevice(device);
        card->ParseBlock(card->MyTag);
        return card;
    }
    // Runs <card>body</card> as a modal form; `look` sees the window while it is shown.
    TCard* RunForm(const QString& body, std::function<void(QDialog&)> look)
    {
        TCard* card = FZib->Deck()->Add(QStringLiteral("f"));
        card->AssignCardNode(
            Document(QStringLiteral("<card id='f' title='F'>") + body + QStringLiteral("</card>")));
        FUi.AnswerDialog(std::move(look));
        card->Run(nullptr);
        return card;
    }
    // Parses the statements of <card>body</card> on the card.
    void ParseMore(TCard* card, const QString& body)
    {
        card->ParseBlock(Document(QStringLiteral("<card>") + body + QStringLiteral("</card>")));
    }
    TXmlNode* Document(const QString& text)
    {
        FDocs.push_back(std::make_unique<TXmlDocument>());
        FDocs.back()->LoadFromString(text);
        return FDocs.back()->DocumentElement();
    }

    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    QByteArray FJpeg;
    std::vector<std::unique_ptr<TXmlDocument>> FDocs;
};

} // namespace Tarquil::Test
