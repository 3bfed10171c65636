#pragma once

#include <initializer_list>
#include <string_view>

// Small tests over single option words, the way getopt reads them, for rules that look for
// one particular option. Reading all of a program's words is ProgramReading's.
namespace quorvel::options {

// "-abc": one or more short options after a single hyphen.
bool isShortCluster(std::string_view word);

// Whether a short-option cluster holds one of the letters, anywhere in it.
bool clusterHasAny(std::string_view word, std::string_view letters);

// Whether a short-option cluster sets one of `letters`, read as getopt reads it: a letter of
// `takesValue` swallows the rest of the word as its value, so nothing after it is an option.
bool clusterSets(std::string_view word, std::string_view letters, std::string_view takesValue);

// "--name" of "--name=value".
std::string_view longName(std::string_view word);

// getopt_long takes any unambiguous prefix of a long option, so "--rot" means "--rotate": true
// when the word's name could be one of the options.
bool abbreviates(std::string_view word, std::initializer_list<std::string_view> options);

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> options);

}  // namespace quorvel::options
