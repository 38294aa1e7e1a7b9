#pragma once

namespace korvani {

// The text of the application's packaged country list (a JSON array of CountryInfo).
extern const char* const kCountryCodesJson;

}  // namespace korvani
