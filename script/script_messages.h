/*
 * Holds the wording of the script engine's diagnostics as lists of rows, each made of an
 * identifier, a group heading and a text with fields in braces. Three list macros follow the life
 * of a script, from compiling through binding to running, and a fourth joins them for the single
 * DIAG_TABLE line at the end. Code elsewhere names a row through ScriptMsg and passes the values
 * for its fields, as scriptCountRefused passes kMaxScriptElements for the {most} of
 * tooManyElements. Changing a text touches one row here, while changing its fields also touches
 * the calls that report it.
 */
#pragma once
// The rows of the script engine's messages (see core/diag_forms.h): the
// compiler's errors and warnings, the hints an error carries, and what the
// checks after binding and the running code name.
#include "core/diag_forms.h"

// row is a macro handed in by the user of the list, so one list can yield identifiers or texts.
// Each line but the last ends in a backslash, and a line comment in between would swallow the rows
// after it, because lines are joined before comments are removed. signedArgument, signedElement
// and signedComponent rest on one rule, that a sign before a digit starts a number, and differ in
// where the number stands. In stepOperator a target x and a sign + give write x += 1.
// fileEndsFirst to closerMisspelt fit the {reason} of blockWithoutCloser.
#define SCRIPT_COMPILE_MESSAGES(row)                                                                                   \
    row(syntaxError, "compile errors", "Unrecognised syntax[: {hint}]")                                                \
    row(unclosedBracket, "compile errors", "Unclosed {opener}")                                                        \
    row(quotedNotOneAtom, "compile errors", "Quoted text is not one atom: '{text}'")                                   \
    row(unclosedQuote, "compile errors", "Unclosed ': '{text}")                                                        \
    row(ifWithoutOperand, "compile errors", "Missing operand: if or elseif")                                           \
    row(forWithoutOperand, "compile errors", "Missing operand: for")                                                   \
    row(localDeclaredTwice, "compile errors", "Variable already declared[ ({name} is {what})]")                        \
    row(localInEval, "compile errors", "Local declaration in eval")                                                    \
    row(unexpectedKeyword, "compile errors", "Unexpected keyword: {keyword}")                                          \
    row(notEqualOperator, "syntax", "!= is no operator: write <> for not equal")                                       \
    row(andOperator, "syntax", "&& is no operator: write and")                                                         \
    row(orOperator, "syntax", "|| is no operator: write or")                                                           \
    row(orReadsNone, "syntax", "|| is no operator: write or (this reads as none)")                                     \
    row(notOperator, "syntax", "! is no operator: write not")                                                          \
    row(doubleQuote, "syntax", "\" is no quote: a name is quoted with ' ('{text}')")                                   \
    row(elifKeyword, "syntax", "elif is no keyword: write elseif")                                                     \
    row(nearKeyword, "syntax", "{word} is no keyword: {keyword}?")                                                     \
    row(signStartsNumber, "syntax", "a sign before a digit starts a number: write {fix}")                              \
    row(signedArgument, "syntax",                                                                                      \
        "{number} is an argument of its own: a sign before a digit starts a number (write {fix})")                     \
    row(signedElement, "syntax",                                                                                       \
        "{number} is an element of its own: a sign before a digit starts a number (write {fix})")                      \
    row(signedLiteralElement, "syntax",                                                                                \
        "{number} is an element of its own: a sign before a digit starts a number (a literal does not compute: "       \
        "write {literal} for two elements)")                                                                           \
    row(signedComponent, "syntax",                                                                                     \
        "{number} is a component of its own: a sign before a digit starts a number (a literal does not compute: "      \
        "write {literal} for two components)")                                                                         \
    row(noType, "syntax", "{word} is no type[ ({near}?)]")                                                             \
    row(strayToken, "syntax", "stray {text}")                                                                          \
    row(hashComment, "syntax", "# begins no comment: a comment begins with //")                                        \
    row(conditionalOperator, "syntax", "? : is no operator: write an if with an else")                                                                          \
    row(noOperatorBetween, "syntax", "no operator between {left} and {right}")                                         \
    row(notUnderstood, "syntax", "not understood from {text} on")                                                      \
    row(typedEvalParameter, "syntax", "an eval's parameters take no type")                                             \
    row(nothingOnRight, "syntax", "{operator} has nothing on its right: it reads none there")                          \
    row(stepOperator, "syntax", "{operator} has nothing on its right: it reads none there (write {target} {sign}= 1)")                          \
    row(hexNumber, "syntax", "{text} is no number: numbers are written in decimal ({value})")                          \
    row(digitName, "syntax", "{text} is no number: a name cannot begin with a digit")                                  \
    row(blockWithoutCloser, "statements", "{block} has no {closer} ({reason}[; {then}])")                              \
    row(fileEndsFirst, "statements", "the file ends first")                                                            \
    row(nextBranchBegins, "statements", "the next branch begins at line {line}")                                       \
    row(closerComesFirst, "statements", "the {closer} at line {line} comes first")                                     \
    row(closerMisspelt, "statements", "{word} at line {line} is no keyword")                                           \
    row(assignInCondition, "statements", "= assigns where a condition is expected (== compares)")                      \
    row(typeTakenAsParameter, "statements", "{word} is no type[ ({near}?)]: {word} and {next} are two parameters")     \
    row(noStatement, "statements", "{word} is no statement: {keyword}?")                                               \
    row(elseIgnoresRest, "statements", "else ignores the rest of its line: write elseif for a condition")              \
    row(interruptDoesNothing, "statements", "interrupt does nothing")                                                  \
    row(compilerLineOutside, "statements", "a compiler line outside a branch does nothing")                            \
    row(textOutside, "statements", "text outside any branch or eval is ignored[ ({word} is no keyword: branch?)]")

// The declarations rows spell out which of two equal names counts, and the answer depends on the
// kind of name. For a repeated branch or eval, a call on an object runs the later one, while
// module::name() or e:link reaches the first. An eval beside a branch answers object calls, and
// module::name() runs the branch. A repeated module replaces the first for classes, but a repeated
// class or declaration leaves the first in force. These texts promise a lookup order, so a change
// to that order has to change them too.
#define SCRIPT_BIND_MESSAGES(row)                                                                                      \
    row(branchAgain, "declarations",                                                                                   \
        "branch {name} again (the first is at line {line}): calls on an object run this one, {module}::{name}() the "  \
        "first")                                                                                                       \
    row(evalAgain, "declarations",                                                                                     \
        "eval {name} again (the first is at line {line}): calls on an object run this one, e:link of '{module}', "     \
        "'{name}' the first")                                                                                          \
    row(branchBesideEval, "declarations",                                                                              \
        "{what} {name} beside the {other} {name} of line {line}: calls on an object run the eval, {module}::{name}() " \
        "the branch")                                                                                                  \
    row(branchUnderEval, "declarations",                                                                               \
        "branch {name} of module {module} never answers a call on a {class}: the eval {name} of module {first}, "      \
        "listed before it, answers first")                                                                             \
    row(moduleAgain, "declarations",                                                                                   \
        "module {name} again (the first is {where}): classes run this one, the first never")                           \
    row(moduleListedTwice, "declarations",                                                                             \
        "module {module} comes twice in the modules of class {class}: its new and free branches run once for each")    \
    row(declaredAgain, "declarations", "{what} {name} declared again (the first, at {where}, counts)")                 \
    row(declaresNothing, "declarations", "{type} {name} declares nothing in a global row")                             \
    row(parameterTwice, "declarations", "parameter {name} given twice: the argument for the first is never read")      \
    row(classAgain, "declarations",                                                                                    \
        "class {name} defined again[ (the first is at {where})]: new makes the first of the name")                     \
    row(objectLineUnread, "records", "OBJECT {name} is not read: a class takes OBJECT Scripta, Parent and Datatype")   \
    row(noBaseTypeNear, "names", "{type} is no base type (class {class}): {near}?")                                    \
    row(noBaseType, "names",                                                                                           \
        "{type} is no base type (class {class}): the base types are object, game, player, actor, plugin, neural, "     \
        "facelist, window")                                                                                            \
    row(noBranchOrBuiltin, "names", "no branch or built-in named {name}[ ({near}?)]")                                  \
    row(noVariable, "names",                                                                                           \
        "no variable named {name} (no local, parameter, member, global or constant)[ ({near}?)][: the command "        \
        "{command} arrives as the ATOM '{command}']")                                                                  \
    row(loopVariableOfRange, "names", "the loop variable {name} needs a type: write for INTEGER {name}")               \
    row(loopVariableOfElements, "names",                                                                               \
        "the loop variable {name} needs a type: write the type of its elements before it")                             \
    row(noTimedBranch, "names", "no branch named {name} ({builtin})[: {near}?]")                                       \
    row(noBranchBefore, "names", "no branch {name} in the modules before {module} (@.{name})")                         \
    row(noModuleCalled, "names", "no module named {module} ({module}::{branch})[: {near}?]")                           \
    row(noModuleListed, "names", "no module named {module} (OBJECT Scripta of class {class})[: {near}?]")              \
    row(readsArguments, "counts", "{name} reads {least} argument{s}, the call gives {given}[ (in {target}.{name})]")   \
    row(bodyWants, "counts", "{what} {name} wants {least} argument{s}, {by} gives {given}")                            \
    row(bodyTakes, "counts", "{what} {name} takes {most} argument{s}, {by} gives {given}")                             \
    row(queueWithoutDelay, "counts", "q:queue gives no delay after {name}: nothing is queued")                         \
    row(arithmeticOfNoNumber, "kinds", "{left} {operator} {right} is {result}, as all arithmetic on {a type}")          \
    row(atomAddition, "kinds",                                                                                         \
        "{left} + {right} is the empty atom, as all arithmetic on an ATOM: string:make({left}, {right}) joins text")   \
    row(noLength, "kinds", "{operator} {operand} is no length: {a type} holds no numbers[ ({meant}?)]")                 \
    row(mathsUnchanged, "kinds", "{operator} {operand} is {operand} unchanged: {a type} holds no numbers")             \
    row(noProduct, "kinds", "{left} {operator} {right} is no product: {why}")                                          \
    row(operatorFixed, "kinds", "{expression} is always {result}, whatever {a type} holds")                            \
    row(positionBelowFirst, "kinds", "{subscript} reads nothing: positions start at 1")                                \
    row(positionMayBeBelowFirst, "kinds",                                                                              \
        "{subscript} reads nothing when {index} is {position}: positions start at 1[ ({meant}?)]")                     \
    row(argumentKind, "kinds", "argument {n}[ of {name}][ ({operand})] is {given}, not {wanted}")                      \
    row(scalarUsedAsArray, "kinds", "{name} is {a type}, used as an array at {place}: {array type}?")

// Many rows carry a {builtin} field that names the call the message is about. The groups kinds and
// names also occur in the binding list, so a group alone does not tell when a message was raised.
// tooManyElements and textCut are given the same limit but tell different outcomes: an empty
// result for an array, a shortened text for a text. window is among the base types of noBaseType
// and missing from those of newNotInstantiable, so a new base type may belong in one text and not
// the other. saveWithoutKind means no byte at all, saveOfNoKind a byte of unknown value.
#define SCRIPT_RUN_MESSAGES(row)                                                                                       \
    row(noNameOfKind, "kinds", "'{name}' is no {what} ({builtin})[: {hint}]")                                          \
    row(namesNothing, "names", "'{name}' names no {what} ({builtin})[ ({note})][: {hint}]")                                         \
    row(noMethod, "names", "no method named {name} for {object}[ (in {target}.{name})]")                               \
    row(noMember, "names", "{place}: {object} has no member {name}[ ({near}?)]")                                       \
    row(newOfNoClass, "names", "new of class {name}, which no database defines[ ({near}?)]")                           \
    row(calledDestroyed, "objects", "{name} called on an object that was destroyed[ (in {target}.{name})]")            \
    row(newNotInstantiable, "objects",                                                                                 \
        "new of class {name}, which cannot be instantiated: its base {base} is none of object, game, player, actor, "  \
        "plugin, neural, facelist")                                                                                    \
    row(freeTemplateOwned, "objects", "free does not destroy {object} that a factory template owns[ ({operand})]")     \
    row(freeKeepsRecord, "objects", "free keeps {object}, dropping only its pixels[ ({operand})]")                     \
    row(freeDoesNotDestroy, "objects", "free does not destroy {object}[ ({operand})]")                                 \
    row(logOutside, "files", "'{name}' is not a log name inside the work folder (lopen)")                              \
    row(logNotWritable, "files", "cannot open the log {name}.txt for writing (lopen)")                                 \
    row(notSaveExtension, "saves",                                                                                     \
        "{extension} is not a save extension: the engine's own files or no plain name; {kept} stays (sys:group)")      \
    row(damagedSave, "saves", "damaged {kind} ({builtin})")                                                            \
    row(notSaveOfKind, "saves", "not {a kind} ({builtin})")                                                            \
    row(saveWithoutKind, "saves", "damaged save: no kind byte ({builtin})")                                            \
    row(saveOfNoKind, "saves", "damaged save: kind byte {byte}, neither a snapshot nor an export ({builtin})")         \
    row(snapshotWithoutMain, "saves", "sys:snapshot of {name} holds no main instance")                                 \
    row(snapshotWhileBooting, "saves", "sys:snapshot of {name} holds no main instance: the game is still booting")     \
    row(saveTooLarge, "saves",                                                                                         \
        "{builtin} of {name} not written: it holds more than {most} {what}, the most one save holds")                  \
    row(tooManyElements, "limits", "more than {most} elements asked of one array: the result is empty")                \
    row(textCut, "limits", "text longer than {most} characters cut there")                                             \
    row(callsTooDeep, "limits", "calls nested deeper than {most} or past the native stack: the call yields none")      \
    row(stoppedIn, "stops", "stopped on request in {what} {name}")                                                     \
    row(stoppedInModule, "stops", "stopped on request in {what} {name} of module {module}")                            \
    row(stoppedAtRunTime, "stops", "stopped on request in code compiled at run time")

// The three lists are expanded side by side with the same row macro and nothing between them, so
// row has to bring any separator it needs itself. All rows end up under the one name ScriptMsg,
// which means an identifier may appear once across the three lists, not once in each. The order
// compile, bind, run is the order in which rows reach DIAG_TABLE, while code that names a row,
// such as ScriptMsg::callsTooDeep, does not depend on it. A new list takes effect only when it is
// added to this line.
#define SCRIPT_MESSAGES(row) SCRIPT_COMPILE_MESSAGES(row) SCRIPT_BIND_MESSAGES(row) SCRIPT_RUN_MESSAGES(row)

// SCRIPT_MESSAGES is passed by name, without parentheses, and so reaches DIAG_TABLE unexpanded;
// the table macro can then apply it to row macros of its own. ScriptMsg is the scope callers use
// to pick a row, as in diagWarningHere(ScriptMsg::textCut, kMaxScriptElements). Because
// identifier, group and text stand together in one row, they cannot drift apart: adding a row to
// one of the lists is enough, and removing one breaks the build wherever its identifier is still
// used.
DIAG_TABLE(ScriptMsg, scriptMessages, SCRIPT_MESSAGES)
