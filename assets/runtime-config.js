// Generated public endpoint configuration. Contains no credentials.
export const API_BASE = "";
export const DEFAULT_SURFACE = "pos";
export const CLIENT_SURFACE = DEFAULT_SURFACE;
export const HA_CONFIG = null;
