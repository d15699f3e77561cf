/*
 * Gives each field type tag a class whose constructor passes that tag down to TField. The classes
 * add no state of their own, and no behaviour apart from the file transfer of blob fields and the
 * right alignment of numbers. A class that can be created and also has descendants offers two
 * constructors: the public one fixes its own tag, the protected one takes the tag from the
 * descendant. CreateFieldOfType picks the class from the tag, so class and tag have to stay in
 * step.
 */
#pragma once

#include "field.h"

namespace Tarquil {

// The typed fields. Behaviour follows DataType in TField; the classes give each type a class of its
// own (a blob field is a TBlobField).

class TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(TComponent* owner = nullptr)
        : TField(owner, ftString)
    {
    }

protected:
    // Lets a descendant keep this class as its base yet report another type. It is protected
    // because a public version would allow a string field tagged, say, ftBlob.
    TStringField(TComponent* owner, TFieldType type)
        : TField(owner, type)
    {
    }
};

class TWideStringField : public TStringField {
    Q_OBJECT
public:
    explicit TWideStringField(TComponent* owner = nullptr)
        : TStringField(owner, ftWideString)
    {
    }
};

// A common base whose one constructor is protected, so it comes into being only as part of a
// concrete numeric field.
class TNumericField : public TField {
    Q_OBJECT
protected:
    TNumericField(TComponent* owner, TFieldType type)
        : TField(owner, type)
    {
        // Runs in the base constructor, so it applies to each numeric type, and a later
        // SetAlignment call replaces it.
        SetAlignment(taRightJustify);
    }
};

class TIntegerField : public TNumericField {
    Q_OBJECT
public:
    explicit TIntegerField(TComponent* owner = nullptr)
        : TNumericField(owner, ftInteger)
    {
    }

protected:
    TIntegerField(TComponent* owner, TFieldType type)
        : TNumericField(owner, type)
    {
    }
};

class TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(TComponent* owner = nullptr)
        : TIntegerField(owner, ftSmallint)
    {
    }
};

class TWordField : public TIntegerField {
    Q_OBJECT
public:
    explicit TWordField(TComponent* owner = nullptr)
        : TIntegerField(owner, ftWord)
    {
    }
};

// Not a TIntegerField: a cast to that class misses ftLargeint, although IsIntegerType accepts it.
class TLargeintField : public TNumericField {
    Q_OBJECT
public:
    explicit TLargeintField(TComponent* owner = nullptr)
        : TNumericField(owner, ftLargeint)
    {
    }
};

class TFloatField : public TNumericField {
    Q_OBJECT
public:
    explicit TFloatField(TComponent* owner = nullptr)
        : TNumericField(owner, ftFloat)
    {
    }

protected:
    TFloatField(TComponent* owner, TFieldType type)
        : TNumericField(owner, type)
    {
    }
};

// Derives from the float field, but the filter reads ftCurrency cells as scaled integers, the same
// as ftBCD.
class TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(TComponent* owner = nullptr)
        : TFloatField(owner, ftCurrency)
    {
    }
};

class TBCDField : public TNumericField {
    Q_OBJECT
public:
    explicit TBCDField(TComponent* owner = nullptr)
        : TNumericField(owner, ftBCD)
    {
    }
};

class TFMTBCDField : public TNumericField {
    Q_OBJECT
public:
    explicit TFMTBCDField(TComponent* owner = nullptr)
        : TNumericField(owner, ftFMTBcd)
    {
    }
};

class TBooleanField : public TField {
    Q_OBJECT
public:
    explicit TBooleanField(TComponent* owner = nullptr)
        : TField(owner, ftBoolean)
    {
    }
};

class TDateTimeField : public TField {
    Q_OBJECT
public:
    explicit TDateTimeField(TComponent* owner = nullptr)
        : TField(owner, ftDateTime)
    {
    }

protected:
    TDateTimeField(TComponent* owner, TFieldType type)
        : TField(owner, type)
    {
    }
};

class TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(TComponent* owner = nullptr)
        : TDateTimeField(owner, ftDate)
    {
    }
};

class TTimeField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TTimeField(TComponent* owner = nullptr)
        : TDateTimeField(owner, ftTime)
    {
    }
};

// Stands beside TDateTimeField and not under it, so a cast to TDateTimeField misses it while
// IsDateType includes its tag.
class TSQLTimeStampField : public TField {
    Q_OBJECT
public:
    explicit TSQLTimeStampField(TComponent* owner = nullptr)
        : TField(owner, ftTimeStamp)
    {
    }
};

class TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(TComponent* owner = nullptr)
        : TField(owner, ftBlob)
    {
    }

    // EDatabaseError with the file's error text when it cannot be read or written.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

protected:
    TBlobField(TComponent* owner, TFieldType type)
        : TField(owner, type)
    {
    }
};

// Counts as both blob and text: it inherits the file methods, which move plain bytes, and
// IsTextType holds for its tag.
class TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(TComponent* owner = nullptr)
        : TBlobField(owner, ftMemo)
    {
    }

protected:
    TMemoField(TComponent* owner, TFieldType type)
        : TBlobField(owner, type)
    {
    }
};

class TWideMemoField : public TMemoField {
    Q_OBJECT
public:
    explicit TWideMemoField(TComponent* owner = nullptr)
        : TMemoField(owner, ftWideMemo)
    {
    }
};

class TGraphicField : public TBlobField {
    Q_OBJECT
public:
    explicit TGraphicField(TComponent* owner = nullptr)
        : TBlobField(owner, ftGraphic)
    {
    }
};

// A field of the class that the type gives.
TField* CreateFieldOfType(TFieldType type, TComponent* owner);
// The type's name ("String", "Integer", ...).
QString FieldTypeName(TFieldType type);

} // namespace Tarquil
