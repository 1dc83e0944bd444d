/*
 * Asks fontconfig for the best match to a family name and then judges whether that match is meant
 * for the name or is just a fallback. The asked pattern serves twice: it drives the match, and the
 * families that the configuration rules added to it are searched afterwards.
 */
#include <fontconfig/fontconfig.h>

#include <memory>

#include "src/platform/font_families.h"

namespace kivo::platform {

namespace {

struct PatternDestroy {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDestroy>;

// A font can list several family names, for instance in different languages, so each is compared,
// ignoring case.
bool carries_family(FcPattern* font, const std::string& family) {
  const auto* wanted = reinterpret_cast<const FcChar8*>(family.c_str());
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, wanted) == 0) return true;
  }
  return false;
}

// A rule with a strong or same binding names the matched family for the asked one.
bool bound_on_purpose(FcPattern* asked, const FcChar8* matched) {
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(asked, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    // Weakly bound names are mere fallback suggestions and do not count as a deliberate
    // replacement.
    if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
    if (FcStrCmpIgnoreCase(value.u.s, matched) == 0) return true;
  }
  return false;
}

}  // namespace

bool font_family_present(const std::string& family) {
  const PatternPtr asked(FcPatternCreate());
  if (!asked || FcPatternAddString(asked.get(), FC_FAMILY,
                                   reinterpret_cast<const FcChar8*>(family.c_str())) == FcFalse) {
    return true;  // unknown: keep it
  }
  // Must come before the match: it applies the configuration's rules, adding the substitute
  // families and bindings that bound_on_purpose later reads from the same pattern.
  if (FcConfigSubstitute(nullptr, asked.get(), FcMatchPattern) == FcFalse) return true;
  FcDefaultSubstitute(asked.get());
  FcResult result = FcResultNoMatch;
  const PatternPtr font(FcFontMatch(nullptr, asked.get(), &result));
  if (!font) return false;
  // Fontconfig offers its closest font even for an unknown name, so having a match proves nothing
  // until its names are compared.
  if (carries_family(font.get(), family)) return true;
  FcChar8* matched = nullptr;
  if (FcPatternGetString(font.get(), FC_FAMILY, 0, &matched) != FcResultMatch) return false;
  return bound_on_purpose(asked.get(), matched);
}

}  // namespace kivo::platform
