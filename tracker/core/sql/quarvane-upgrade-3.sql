/* Upgrade 3 of the inventory database: older trackers beside an upgrade,
   and waits with a bound. Each statement may run again, as in upgrade 1.
   - A tracker keeps its statements prepared while it stays connected; those
     it prepared before an upgrade go on running the procedures and triggers
     of before (the first schema's SPCREATENEWWS makes a computer without
     its name key, its SPCREATESOFT rows escape the installation counts).
     QZSYS003 notes a repair that is due once every attachment up to
     REPAIRAFTER has ended: the upgrade sets it when others are connected as
     it ends, and the tracker that starts after them runs
     SPREPAIRAFTEROLDER. This upgrade asks for one repair of a database that
     holds computers: it may have been upgraded beside an older tracker.
   - SPCREATENEWWS waits on a computer's record at most twice per call, so
     that a tracker whose transaction has a lock timeout decides itself how
     long it waits (and can stop). */

EXECUTE PROCEDURE SPCREATEMISSING ('QZSYS003', 'CREATE TABLE QZSYS003 (REPAIRAFTER BIGINT NOT NULL)');
COMMIT;

SET TERM ^ ;

/* Run by an upgrade as it ends, while it holds the computer table reserved:
   when other attachments are connected, the repair waits for them and for
   every attachment made before them (the numbers only grow). */
CREATE OR ALTER PROCEDURE SPNOTEOLDERATTACHMENTS
AS
DECLARE VARIABLE NEWEST BIGINT;
BEGIN
  SELECT MAX(A.MON$ATTACHMENT_ID) FROM MON$ATTACHMENTS A
   WHERE A.MON$SYSTEM_FLAG = 0 AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION INTO :NEWEST;
  IF (NEWEST IS NULL) THEN EXIT;
  IF (EXISTS (SELECT 1 FROM QZSYS003)) THEN
    UPDATE QZSYS003 SET REPAIRAFTER = MAXVALUE(REPAIRAFTER, :NEWEST);
  ELSE
    INSERT INTO QZSYS003 (REPAIRAFTER) VALUES (:NEWEST);
END^

/* 1 when a repair is due and none of the attachments it waits for is left.
   Reads the monitoring tables only when a repair is noted. */
CREATE OR ALTER PROCEDURE SPREPAIRDUE
RETURNS (DUE SMALLINT)
AS
BEGIN
  DUE = 0;
  IF (EXISTS (SELECT 1 FROM QZSYS003 R WHERE NOT EXISTS (
        SELECT 1 FROM MON$ATTACHMENTS A
         WHERE A.MON$ATTACHMENT_ID <= R.REPAIRAFTER AND A.MON$SYSTEM_FLAG = 0
           AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION))) THEN
    DUE = 1;
  SUSPEND;
END^

/* What older trackers left, made good in one transaction when the repair is
   due: each computer whose name has no key gets it (of twins, the first
   record), and the installation counts are made again from every row. The
   caller holds the computer table reserved, so no import or delete of this
   version is under way. */
CREATE OR ALTER PROCEDURE SPREPAIRAFTEROLDER
AS
BEGIN
  IF ((SELECT DUE FROM SPREPAIRDUE) = 0) THEN EXIT;
  INSERT INTO QZSYS002 (MACHINEKEY, ID)
    SELECT UPPER(TRIM(C.MACHINENAME)), MIN(C.ID) FROM QZCOM000 C
     WHERE TRIM(COALESCE(C.MACHINENAME, '')) <> ''
       AND NOT EXISTS (SELECT 1 FROM QZSYS002 K WHERE K.MACHINEKEY = UPPER(TRIM(C.MACHINENAME)))
     GROUP BY UPPER(TRIM(C.MACHINENAME));
  DELETE FROM QZSYS113;
  DELETE FROM QZSYS111;
  INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT)
    SELECT SOFTWARE, COUNT(*) FROM QZCOM050 WHERE SOFTWARE IS NOT NULL GROUP BY SOFTWARE;
  DELETE FROM QZSYS003;
END^

/* As upgrade 2 made it, except that the wait for the computer's record
   lock is tried at most twice. */
CREATE OR ALTER PROCEDURE SPCREATENEWWS (
  WKGROUP VARCHAR(100), MACHINENAME VARCHAR(100), IPADDRESS VARCHAR(255), USERNAME VARCHAR(100))
RETURNS (ID INTEGER)
AS
DECLARE VARIABLE GID INTEGER;
DECLARE VARIABLE UID INTEGER;
DECLARE VARIABLE GNAME VARCHAR(100);
DECLARE VARIABLE NAMEKEY VARCHAR(100);
DECLARE VARIABLE CREATED SMALLINT = 0;
DECLARE VARIABLE LOCKED SMALLINT = 0;
DECLARE VARIABLE TRIES SMALLINT = 0;
BEGIN
  IF (TRIM(COALESCE(MACHINENAME, '')) = '') THEN
    EXCEPTION QZ_BLANK_MACHINE;
  NAMEKEY = UPPER(TRIM(MACHINENAME));
  ID = NULL;
  SELECT K.ID FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY INTO :ID;
  /* A record without a key: a twin from before, or made by hand. */
  IF (ID IS NULL) THEN
    SELECT FIRST 1 C.ID FROM QZCOM000 C
     WHERE UPPER(TRIM(C.MACHINENAME)) = :NAMEKEY
     ORDER BY C.ID INTO :ID;
  IF (ID IS NULL) THEN
  BEGIN
    /* The name's key first: it waits while another transaction holds the
       same key; when that one commits, only this insert has been done. */
    ID = NEXT VALUE FOR GEN_QZCOM000_ID;
    INSERT INTO QZSYS002 (MACHINEKEY, ID) VALUES (:NAMEKEY, :ID);
    CREATED = 1;
    WHEN GDSCODE UNIQUE_KEY_VIOLATION, GDSCODE NO_DUP DO
      ID = NULL;
  END
  IF (CREATED = 1) THEN
  BEGIN
    GNAME = TRIM(COALESCE(WKGROUP, ''));
    IF (GNAME = '') THEN GNAME = 'Unassigned';
    GID = NULL;
    SELECT FIRST 1 G.ID FROM QZSYS100 G WHERE UPPER(TRIM(G.NAME)) = UPPER(:GNAME)
     ORDER BY G.ID INTO :GID;
    IF (GID IS NULL) THEN
    BEGIN
      GID = NEXT VALUE FOR GEN_QZSYS100_ID;
      INSERT INTO QZSYS100 (ID, PARENT, CCOUNT, INQSQN, LINKFIELDNO, NAME)
        VALUES (:GID, 0, 0, (SELECT COALESCE(MAX(INQSQN), 0) + 1 FROM QZSYS100 WHERE PARENT = 0),
                0, :GNAME);
    END
    UID = NULL;
    IF (TRIM(COALESCE(USERNAME, '')) <> '') THEN
    BEGIN
      SELECT FIRST 1 U.USERID FROM QZSYS050 U WHERE UPPER(TRIM(U.USERNAME)) = UPPER(TRIM(:USERNAME))
       ORDER BY U.USERID INTO :UID;
      IF (UID IS NULL) THEN
      BEGIN
        UID = NEXT VALUE FOR GEN_QZSYS050_ID;
        INSERT INTO QZSYS050 (USERID, USERNAME) VALUES (:UID, TRIM(:USERNAME));
      END
    END
    INSERT INTO QZCOM000 (ID, MACHINENAME, IPADDRESS, USERID, GROUPID, PCOUNT)
      VALUES (:ID, :NAMEKEY, :IPADDRESS, :UID, :GID, 0);
    INSERT INTO QZCOM002 (ID) VALUES (:ID);
  END
  IF (ID IS NULL) THEN
  BEGIN
    SELECT K.ID FROM QZSYS002 K WHERE K.MACHINEKEY = :NAMEKEY INTO :ID;
    IF (ID IS NULL) THEN
      EXCEPTION QZ_NAME_TAKEN;
  END
  IF (CREATED = 0) THEN
  BEGIN
    /* The computer's record locked first: a second file of it waits until
       this one's transaction ends, then moves this audit aside in turn. */
    LOCKED = 0;
    TRIES = 0;
    WHILE (LOCKED = 0) DO
    BEGIN
      TRIES = TRIES + 1;
      SELECT C.ID FROM QZCOM000 C WHERE C.ID = :ID WITH LOCK INTO :GID;
      LOCKED = 1;
      /* The other file was committed while this one waited: lock again,
         once. A lock timeout that ran out reads the same; the second one
         goes to the caller, which decides whether to wait on. */
      WHEN GDSCODE DEADLOCK, GDSCODE UPDATE_CONFLICT, GDSCODE LOCK_CONFLICT DO
        IF (TRIES < 2) THEN
          LOCKED = 0;
        ELSE
          EXCEPTION;
    END
    DELETE FROM QZTMP050 WHERE ID = :ID;
    INSERT INTO QZTMP050 (ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
                          PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2)
      SELECT ID, SOFTWARE, DISPVER, INSTDATE, INSTLOC, INSTSOURCE, PRODUCTID,
             PUBLISHER, REGCOMP, REGOWNER, USER_DEF1, USER_DEF2 FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZCOM050 WHERE ID = :ID;
    DELETE FROM QZTMP060 WHERE ID = :ID;
    INSERT INTO QZTMP060 (ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY)
      SELECT ID, DRIVENUM, DTYPE, FILESYSTEM, SERIAL, CAPACITY FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZCOM060 WHERE ID = :ID;
    DELETE FROM QZTMP070 WHERE ID = :ID;
    INSERT INTO QZTMP070 (ID, PRINTER, PORT) SELECT ID, PRINTER, PORT FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZCOM070 WHERE ID = :ID;
    DELETE FROM QZTMP080 WHERE ID = :ID;
    INSERT INTO QZTMP080 (ID, DEVICES, DEVDET) SELECT ID, DEVICES, DEVDET FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZCOM080 WHERE ID = :ID;
    DELETE FROM QZTMP100 WHERE ID = :ID;
    INSERT INTO QZTMP100 (ID, NETWTYPE, DETAILS) SELECT ID, NETWTYPE, DETAILS FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM100 WHERE ID = :ID;
    DELETE FROM QZCOM010 WHERE ID = :ID;
    DELETE FROM QZCOM020 WHERE ID = :ID;
    DELETE FROM QZCOM090 WHERE ID = :ID;
  END
END^

SET TERM ; ^
COMMIT;

/* One repair for what older trackers may have left before this version. */
INSERT INTO QZSYS003 (REPAIRAFTER)
  SELECT 0 FROM RDB$DATABASE
   WHERE NOT EXISTS (SELECT 1 FROM QZSYS003) AND EXISTS (SELECT 1 FROM QZCOM000);
COMMIT;

DELETE FROM QZSYS001;
INSERT INTO QZSYS001 (VERSION) VALUES (3);
COMMIT;
