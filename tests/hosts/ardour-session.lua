-- Drives a headless Ardour session for ardour-session.py, through environment variables:
--   TOLVANE_WORK      the scratch folder: the session, and the files that hand over to the script
--   TOLVANE_KIND      lv2 or vst3
--   TOLVANE_MODE      create: a track with Tolvane, its settings made, monitoring and recording
--                     its input; once the caller has played into it, the take is exported through
--                     the plug-in (export preset TOLVANE_EXPORT_PRESET) into TOLVANE_WORK/export;
--                     reload: the saved session opened again;
--                     control: a track without the plug-in, recording its input, to tell whether
--                     Ardour keeps its JACK connection at all
--   TOLVANE_SETTINGS  name=value,... as the host shows them (plain for LV2, normalised for VST3)
--   TOLVANE_PRESET    reload, VST3: a host preset to load once Target is TOLVANE_OTHER_TARGET
--   TOLVANE_AUTOMATE_AT, TOLVANE_AUTOMATE_OUTPUT
--                     create, LV2: after the export, automation steps Output to the second at the
--                     first (seconds), and the take is exported again into export-automated
-- What it learns goes to the files "ready" and "reloaded" as "param NAME VALUE" and "port IN OUT"
-- lines (stdout is buffered until the end).

local work = os.getenv("TOLVANE_WORK")
local kind = os.getenv("TOLVANE_KIND")
local mode = os.getenv("TOLVANE_MODE")
local names = { "power", "target", "speed", "range", "output" }

local function handOver(name, text)
	local f = assert(io.open(work .. "/" .. name .. ".tmp", "w"))
	f:write(text)
	f:close()
	os.rename(work .. "/" .. name .. ".tmp", work .. "/" .. name)
end

-- The plug-in's five controls, by name: LV2 parameters reach Ardour as control ports, VST3
-- parameters as plug-in parameters, each with its label.
local function controls(proc)
	local found = {}
	if kind == "lv2" then
		local a = proc:to_automatable()
		for param in a:all_automatable_params():iter() do
			local c = a:automation_control(param, false)
			for _, n in ipairs(names) do
				if string.lower(c:name()) == n then
					found[n] = {
						get = function() return c:get_value() end,
						set = function(v) c:set_value(v, PBD.GroupControlDisposition.NoGroup) end,
						control = c,
					}
				end
			end
		end
	else
		local plugin = proc:to_insert():plugin(0)
		for i = 0, plugin:parameter_count() - 1 do
			local n = string.lower(plugin:parameter_label(i))
			found[n] = {
				get = function() return ARDOUR.LuaAPI.get_processor_param(proc, i, true) end,
				set = function(v) ARDOUR.LuaAPI.set_processor_param(proc, i, v) end,
			}
		end
	end
	return found
end

-- Up to 5 s for the transport to do what was asked of it.
local function waitFor(condition)
	for _ = 1, 100 do
		if condition() then
			return
		end
		ARDOUR.LuaAPI.usleep(50000)
	end
end

local function report(proc)
	local c = controls(proc)
	local lines = ""
	for _, n in ipairs(names) do
		lines = lines .. string.format("param %s %.9g\n", n, c[n] and c[n].get() or 0 / 0)
		-- The form Ardour prints an LV2 port's value in, from the port's unit.
		if c[n] and c[n].control then
			lines = lines .. string.format("format %s %s\n", n, c[n].control:desc().print_fmt)
		end
	end
	return lines
end

AudioEngine:set_backend("JACK", "ardour", "")

-- Records the track, headless the way a file reaches it (importing is the GUI editor's), and
-- waits through the first second, in which Ardour's JACK connection now and then drops, with or
-- without a plug-in; whether the engine kept it.
local function recordAndKeepEngine(track)
	track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record(false)
	Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	waitFor(function() return Session:actively_recording() end)
	ARDOUR.LuaAPI.usleep(1000000)
	return AudioEngine:running() and Session:actively_recording()
end

if mode == "control" then
	assert(create_session(work .. "/session", "session", 48000), "no session")
	local track = Session:new_audio_track(2, 2, nil, 1, "Ride", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	handOver("ready", recordAndKeepEngine(track) and "engine running\n" or "engine lost\n")
	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor(function() return Session:transport_stopped() end)
elseif mode == "create" then
	assert(create_session(work .. "/session", "session", 48000), "no session")
	local track = Session:new_audio_track(2, 2, nil, 1, "Ride", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front()
	local proc = kind == "lv2"
		and ARDOUR.LuaAPI.new_plugin(Session, "https://quendalaudio.example/tolvane", ARDOUR.PluginType.LV2, "")
		or ARDOUR.LuaAPI.new_plugin(Session, "Tolvane", ARDOUR.PluginType.VST3, "")
	assert(not proc:isnil(), "Tolvane not found")
	track:add_processor_by_index(proc, 0, nil, true)

	local c = controls(proc)
	for setting in string.gmatch(os.getenv("TOLVANE_SETTINGS") or "", "[^,]+") do
		local n, v = string.match(setting, "(%w+)=(.+)")
		assert(c[n], "no control " .. n)
		c[n].set(tonumber(v))
	end

	-- The track passes what reaches its input straight to its output: no panner in the way.
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	track:panner_shell():set_bypassed(true)
	track:input():disconnect_all(nil)
	local ports = ""
	for i = 0, 1 do
		ports = ports .. string.format("port ardour:%s ardour:%s\n", track:input():audio(i):name(), track:output():audio(i):name())
	end
	-- The caller starts again when the engine lost its connection.
	handOver("ready", ports .. report(proc) .. (recordAndKeepEngine(track) and "engine running\n" or "engine lost\n"))

	while not io.open(work .. "/done", "r") do
		ARDOUR.LuaAPI.usleep(50000)
	end

	Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor(function() return Session:transport_stopped() end)
	ARDOUR.LuaAPI.usleep(500000)
	track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
	track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)

	local export = Session:simple_export()
	export:set_folder(work .. "/export")
	export:set_name("ridden")
	export:set_range(Session:current_start_sample(), Session:current_end_sample())
	local exported = export:set_preset(os.getenv("TOLVANE_EXPORT_PRESET")) and export:run_export()

	-- Automation of Output (LV2), played back through a second export: a step at
	-- TOLVANE_AUTOMATE_AT seconds from the start to TOLVANE_AUTOMATE_OUTPUT dB.
	local at = tonumber(os.getenv("TOLVANE_AUTOMATE_AT") or "")
	if exported and at and kind == "lv2" then
		local ac = controls(proc).output.control
		local start = Session:current_start_sample() + math.floor(at * 48000)
		local list = ac:alist()
		list:add(Temporal.timepos_t(start), ac:get_value(), false, true)
		list:add(Temporal.timepos_t(start + 48), tonumber(os.getenv("TOLVANE_AUTOMATE_OUTPUT")), false, true)
		ac:set_automation_state(ARDOUR.AutoState.Play)
		local automated = Session:simple_export()
		automated:set_folder(work .. "/export-automated") -- the preset names the file alike
		automated:set_name("automated")
		automated:set_range(Session:current_start_sample(), Session:current_end_sample())
		exported = automated:set_preset(os.getenv("TOLVANE_EXPORT_PRESET")) and automated:run_export()
	end
	handOver("exported", exported and "exported\n" or "not exported\n")
	Session:save_state("", false, false, false, false, false)
else
	assert(load_session(work .. "/session", "session"), "the session did not load")
	handOver("loaded", "loaded\n")
	local proc = Session:route_by_name("Ride"):nth_plugin(0)
	assert(not proc:isnil(), "Tolvane is gone from the track")
	local reloaded = report(proc)
	-- A host preset (VST3): another Target, then the preset, which must bring its own back.
	local presetName = os.getenv("TOLVANE_PRESET") or ""
	if kind == "vst3" and presetName ~= "" then
		local plugin = proc:to_insert():plugin(0)
		controls(proc).target.set(tonumber(os.getenv("TOLVANE_OTHER_TARGET")))
		-- The change reaches the plug-in in a process cycle; the preset must come after it, and
		-- the plug-in tells Ardour of the preset's values once Ardour has set its state.
		ARDOUR.LuaAPI.usleep(500000)
		local preset = plugin:preset_by_label(presetName)
		local loaded = preset and plugin:load_preset(preset)
		ARDOUR.LuaAPI.usleep(500000)
		reloaded = reloaded .. string.format("preset %s\n", loaded and "loaded" or "missing")
			.. string.format("presettarget %.9g\n", controls(proc).target.get())
	end
	handOver("reloaded", reloaded)
	-- Saving again makes the reloaded plug-in write its state, to compare with the first save.
	Session:save_state("", false, false, false, false, false)
end

close_session()
print("closed")
