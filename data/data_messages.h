/*
 * Lists the messages of the data code, each as one entry with an identifier, a group word and a
 * text form in which the {words} mark places for values. The list makes nothing by itself: it is a
 * macro that applies whatever `row` it is given to every entry, and the table line at the end
 * hands it over under the names DataMsg and dataMessages. Identifier, group and wording of a
 * message thus stand in one place and change together.
 */
#pragma once
// The rows of data's messages (see core/diag_forms.h).
#include "core/diag_forms.h"

// Each line but the last has to end in its backslash, and a // comment cannot stand between
// entries: the lines are joined first, so it would swallow the rest of the list. Neighbouring
// literals join with no space added, so a text split over two lines carries its own, as in "(line
// " before "{at})". Commas inside the quotes do not split the arguments. The placeholder words
// belong to the entry: namelessEntryEnds has {entry} and {at}, which namelessEntry lacks, so the
// two cannot stand in for each other.
#define DATA_MESSAGES(row)                                                                                             \
    row(keyGivenTwice, "declarations", "{key} given twice in {row} (the first is at line {line}): only one of them is read") \
    row(rowAgainReplaces, "declarations", "{row} given again: its keys replace those of the first, at line {line}")      \
    row(rowAgainIgnored, "declarations",                                                                               \
        "{row} given again: the row is ignored (PRAGMA combine IGNORE), the first, at line {line}, counts")            \
    row(stringEntryAgain, "declarations",                                                                              \
        "string entry #{name} given again[ (the first is at {where})]: string:load reads the first of the name")       \
    row(noWordOfKey, "names", "{word} is no {what} ({row} {key})[: {hint}]")                                           \
    row(namesNothingIn, "names", "{name} names no {what} ({row} {key})[: {hint}]")                                     \
    row(notInsideSaves, "saves", "'{name}' is not a save name inside the save folder")                                 \
    row(saveNoVersion, "saves", "damaged save: no version ({builtin})")                                                \
    row(saveVersionOutside, "saves", "save of version {version}, outside {lowest} to {highest} ({builtin})")           \
    row(vectorOutsideBars, "records", "{value} lies outside the | bars of {type} {name} and is not read")              \
    row(vectorNotNumber, "records", "{value} is not a number ({type} {name})")                                         \
    row(vectorUnclosed, "records", "the last | of {type} {name} is not closed: write |x y| with a | at each end")      \
    row(scalarKeepsFirst, "records",                                                                                   \
        "{type} {name} keeps the first of its {count} {values}: {a type} holds one ({type}S holds a list)")            \
    row(notAType, "records", "{type} is not a type ({name})")                                                          \
    row(valueNotOfType, "records", "{value} is not {a type} ({name})")                                                 \
    row(noFieldLine, "records", "{text} is no field line (type, name, = and values): skipped")                         \
    row(rowIntoBegin, "records", "{row} has no END: it reads on through the BEGIN at line {line}")                     \
    row(rowNoEnd, "records", "{row} has no END before the end of the file: the row is dropped")                        \
    row(rowNoName, "records", "BEGIN {type} has no name: the row is dropped")                                          \
    row(rowNoType, "records", "BEGIN has no type: the row is dropped")                                                 \
    row(namelessEntry, "records",                                                                                      \
        "{line} starts a string entry with no name: a line beginning with # starts an entry")                          \
    row(namelessEntryEnds, "records",                                                                                  \
        "{line} starts a string entry with no name: a line beginning with # starts an entry, so #{entry} (line "       \
        "{at}) ends here")                                                                                             \
    row(noSuchFile, "files", "no such file ({builtin}[; database {zone} names no Resource folder])")                   \
    row(noSuchFolder, "files", "no such folder ({builtin}[; database {zone} names no Resource folder])")               \
    row(noBinaryEntry, "files", "no binary entry {name} ({builtin})")                                                  \
    row(noStringEntry, "files", "no string entry #{name} in the txt files of {folder} ({builtin})[: {near}?]")         \
    row(noPackedStringEntry, "files", "no string entry #{name} in {file} ({builtin})[: {near}?]")                      \
    row(noDatabaseFolder, "files", "no such folder {path} ({key} of database {zone})[: {near}?]")                      \
    row(noSourceFolder, "files", "no such source folder {path}, nor a packed file {name}.tmd (database {zone})")       \
    row(temporariesTaken, "files",                                                                                     \
        "not written: all {count} temporaries beside it ({first} to {last}) are taken by writers at work or by "       \
        "files of another user")

// The list is passed by its bare name: a function-like macro without parentheses is not expanded
// at that point, so DIAG_TABLE is free to apply it with row macros of its own. DATA_MESSAGES has
// to be defined above this line. A new message needs only a new entry in the list, with an
// identifier not used there yet.
DIAG_TABLE(DataMsg, dataMessages, DATA_MESSAGES)
