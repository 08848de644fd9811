import { describe, expect, it } from "vitest";
import { instanceFileName, instanceName, rawEnvironmentValue, serviceFiles, serviceFolders } from "./paths.js";

describe("instance name", () => {
  it.each([
    [undefined, null],
    ["", null],
    ["   ", null],
    ["  Beta_2  ", "beta2"],
    ["DEFAULT", null],
    ["Default ", null],
    ["de fault", null],
    ["---", "---"],
    ["A".repeat(40), "a".repeat(32)],
    ["_".repeat(40) + "x", "x"],
    ["Ärger", "rger"],
  ])("%j gives %j", (raw, expected) => {
    expect(instanceName(raw)).toBe(expected);
  });

  it("treats bytes that are not UTF-8 as no instance", () => {
    expect(instanceName(Uint8Array.from([0x62, 0xff, 0x65]))).toBeNull();
    expect(instanceName(new TextEncoder().encode("Beta"))).toBe("beta");
  });

  it("reads one variable's raw bytes out of the process environment block", () => {
    const block = new TextEncoder().encode("A=1\0QUILLMOOR_CORVANE_INSTANCE=x\xffy\0B=2\0");
    const raw = rawEnvironmentValue("QUILLMOOR_CORVANE_INSTANCE", {}, block);
    expect(raw).toEqual(new TextEncoder().encode("x\xffy"));
    expect(rawEnvironmentValue("MISSING", {}, block)).toBeUndefined();
  });
});

describe("service files", () => {
  it("suffixes the service's own files with the instance name, never preferences.json", () => {
    expect(instanceFileName("ipc-discovery", null)).toBe("ipc-discovery.json");
    expect(instanceFileName("ipc-discovery", "---")).toBe("ipc-discovery----.json");
    const folders = serviceFolders({ HOME: "/h", XDG_DATA_HOME: "/d", XDG_CONFIG_HOME: "/c" });
    expect(serviceFiles(folders, "beta2")).toEqual({
      discovery: "/d/Pembertal/Quillmoor Corvane/data/ipc-discovery-beta2.json",
      startupFailure: "/d/Pembertal/Quillmoor Corvane/data/corvaned-startup-failure-beta2.json",
      preferences: "/c/Pembertal/Quillmoor Corvane/config/preferences.json",
    });
  });

  it.each([
    [{ HOME: "/h" }, "/h/.local/share/Pembertal/Quillmoor Corvane/data", "/h/.config/Pembertal/Quillmoor Corvane/data"],
    [{ HOME: "/h", XDG_DATA_HOME: "", XDG_CONFIG_HOME: "rel" }, "/h/.local/share/Pembertal/Quillmoor Corvane/data", "/h/.config/Pembertal/Quillmoor Corvane/data"],
    [{ HOME: "/h", XDG_DATA_HOME: "/x" }, "/x/Pembertal/Quillmoor Corvane/data", "/h/.config/Pembertal/Quillmoor Corvane/data"],
  ])("base folders from %j", (env, localData, roamingData) => {
    const f = serviceFolders(env);
    expect([f.localData, f.roamingData]).toEqual([localData, roamingData]);
  });
});
