#include "anime_description_page/providers/player/kodik_api_service.h"

#include "utils/build_settings.h"

KodikApiService::KodikApiService()
    : host_(BuildSettings::instance().kodikHost), token_(BuildSettings::instance().kodikToken)
{
}
