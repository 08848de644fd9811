// The cloud service's one origin (web site and API). Its host is the build's setting that also
// scopes the shell's HTTP plug-in, so the page can reach exactly the origin it names.
declare const __CORVANE_CLOUD_HOST__: string;

export const CLOUD_ORIGIN = `https://${__CORVANE_CLOUD_HOST__}`;
