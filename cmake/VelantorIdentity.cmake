# The plug-in's identity, defined once for the build, the editor's web pages and the tests.
set(VELANTOR_PLUGIN_NAME "Velantor")
set(VELANTOR_COMPANY_NAME "Orsella")
# The maker's real domain is unknown: a name under the reserved .example top-level domain stands in.
set(VELANTOR_COMPANY_DOMAIN "orsella.example")
set(VELANTOR_COMPANY_WEBSITE "${VELANTOR_COMPANY_DOMAIN}")
set(VELANTOR_COMPANY_EMAIL "contact@${VELANTOR_COMPANY_DOMAIN}")
set(VELANTOR_MANUFACTURER_CODE "Manu")
set(VELANTOR_PLUGIN_CODE "Hct9")
set(VELANTOR_VERSION "1.0.0")
