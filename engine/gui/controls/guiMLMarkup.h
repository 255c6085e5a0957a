// Markup tags of the markup text language: stripping them from a text (for
// pasting into single-line fields and the script function
// StripMLControlChars).
#pragma once

// The text without its well-formed layout tags and without control
// characters, at most 63 bytes (whole characters), in a console return
// buffer; null for a null text.
const char* stripMarkup(const char* text);
