// The translation unit that owns the standard headers' precompiled header every library reuses.
