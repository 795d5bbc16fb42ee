// The small language machinery of command text: option definitions, a parser
// that turns command text into a tree of parsed items, a lexer that knows
// what kind of value it reads, date and time readers, and the quoting of
// values in the text formats.
//
// The parser never throws and never stops its caller: every failure is a
// message and a false result, and the items already made stay in the tree.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// An intrusive tree node: each node owns its first child and its next
// sibling. Lists are torn down iteratively, so a long command line of
// thousands of values cannot exhaust the stack.
template <class T> class bvxNode {
public:
    bvxNode() = default;
    bvxNode(const bvxNode&) = delete;
    bvxNode& operator=(const bvxNode&) = delete;
    ~bvxNode() {
        DestroyList(firstChild_);
        DestroyList(next_);
    }

    T* next() const { return next_.get(); }
    T* previous() const { return previous_; }
    T* parent() const { return parent_; }
    T* firstChild() const { return firstChild_.get(); }

    T* appendChild(std::unique_ptr<T> child) {
        return AppendTo(firstChild_, lastChild_, static_cast<T*>(this), std::move(child));
    }
    void removeChild(T* child) { RemoveFrom(firstChild_, lastChild_, child); }

    // A list of siblings headed by `first` and ending at `last` (a top-level
    // list has no parent).
    static T* AppendTo(std::unique_ptr<T>& first, T*& last, T* parent, std::unique_ptr<T> node) {
        bvxNode* added = node.get();
        added->parent_ = parent;
        added->previous_ = last;
        if (!first) {
            first = std::move(node);
        } else {
            static_cast<bvxNode*>(last)->next_ = std::move(node);
        }
        last = static_cast<T*>(added);
        return last;
    }
    static void RemoveFrom(std::unique_ptr<T>& first, T*& last, T* node) {
        bvxNode* removed = node;
        if (last == node) {
            last = removed->previous_;
        }
        std::unique_ptr<T>& slot =
            removed->previous_ ? static_cast<bvxNode*>(removed->previous_)->next_ : first;
        std::unique_ptr<T> owned = std::move(slot);
        slot = std::move(removed->next_);
        if (slot) {
            static_cast<bvxNode*>(slot.get())->previous_ = removed->previous_;
        }
    }
    static void DestroyList(std::unique_ptr<T>& first) {
        while (first) {
            std::unique_ptr<T> head = std::move(first);
            first = std::move(static_cast<bvxNode*>(head.get())->next_);
        }
    }

private:
    std::unique_ptr<T> next_;
    T* previous_ = nullptr;
    T* parent_ = nullptr;
    std::unique_ptr<T> firstChild_;
    T* lastChild_ = nullptr;
};

// An option definition.
class bvxToken : public bvxNode<bvxToken> {
public:
    // Value kinds.
    static constexpr std::int32_t KeywordChoice = 0;
    static constexpr std::int32_t FlagLetters = 1;
    static constexpr std::int32_t Text = 2;
    static constexpr std::int32_t FileName = 3;
    static constexpr std::int32_t Number = 4;
    static constexpr std::int32_t DateTime = 5;
    // Marks.
    static constexpr std::uint32_t Colon = 1;    // the name is followed by ":"
    static constexpr std::uint32_t List = 2;     // values separated by ","
    static constexpr std::uint32_t Optional = 4; // the value may be left out

    std::int32_t number = 0;
    std::int32_t valueKind = KeywordChoice;
    std::u16string text;
    std::uint32_t marks = 0;
};

// One element of a parse.
class bvxParsedItem : public bvxNode<bvxParsedItem> {
public:
    static constexpr std::int32_t Option = 0;

    bvxParsedItem* findChild(std::int32_t wanted) const;

    std::int32_t kind = Option; // 0 option, or the value kind 2..5
    std::int32_t on = 1;
    std::int32_t number = 0;
    std::u16string text;
    platform::SystemTime dateTime{0, 0, 0, 0, 0, 0, 0, 0};
};

class bvxTokenParser {
public:
    bvxTokenParser() = default;
    ~bvxTokenParser();
    bvxTokenParser(const bvxTokenParser&) = delete;
    bvxTokenParser& operator=(const bvxTokenParser&) = delete;

    // Null when the number is 0 or already used among the parent's children.
    bvxToken* defineOption(bvxToken* parent, std::int32_t number, std::int32_t valueKind,
                           std::u16string_view text, std::uint32_t marks);
    bvxToken* findOptionByName(const bvxToken* parent, std::u16string_view name) const;
    const bvxToken* firstDefinition() const { return firstDefinition_.get(); }
    // Reads from `position` until the text ends or a failure; on failure the
    // message is in `error` and the position after the token that failed.
    bool parse(std::u16string_view text, std::size_t& position, std::u16string& error);
    bvxParsedItem* findItem(std::int32_t number) const;
    void removeItem(bvxParsedItem* item);
    bvxParsedItem* firstItem() const { return firstItem_.get(); }
    bvxParsedItem* lastItem() const { return lastItem_; }
    std::size_t itemCount() const { return itemCount_; }

private:
    bvxParsedItem* addItem(bvxParsedItem* parent, std::int32_t kind, std::int32_t number,
                           std::u16string_view text);

    std::unique_ptr<bvxToken> firstDefinition_;
    bvxToken* lastDefinition_ = nullptr;
    std::unique_ptr<bvxParsedItem> firstItem_;
    bvxParsedItem* lastItem_ = nullptr;
    std::size_t itemCount_ = 0;
};

// The next token of command text, read as the value kind expects.
std::u16string nextCommandToken(std::u16string_view text, std::size_t& position,
                                std::int32_t expectedKind);

// Date and time readers (month/day/year, hour:minute[:second]). On failure
// the record is zeroed and the result false.
bool readDate(std::u16string_view text, std::size_t& position, platform::SystemTime& date);
bool readTime(std::u16string_view text, std::size_t& position, platform::SystemTime& time);
bool readDateTime(std::u16string_view text, std::size_t& position, platform::SystemTime& dateTime,
                  bool timeOptional);

// A value in quotation marks with inner quotation marks doubled.
std::u16string quoteText(std::u16string_view text);
// The inverse of quoteText (in place); returns the new length.
std::size_t unquoteText(std::u16string& text);
