/* Upgrade 4 of the inventory database: older trackers beside an upgrade.
   Each statement may run again, as in the upgrades before.
   - A tracker keeps its statements prepared while it stays connected; those
     it prepared before an upgrade go on running the procedures and triggers
     of before (the first schema's SPCREATENEWWS makes a computer without
     its name key, its SPCREATESOFT rows escape the installation counts).
     QZSYS003 notes a repair that is due once every attachment up to
     REPAIRAFTER has ended: the upgrade sets it when others are connected as
     it ends, and the tracker that starts after them runs
     SPREPAIRAFTEROLDER. This upgrade asks for one repair of a database that
     holds computers: it may have been upgraded beside an older tracker. */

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
   due: each computer, work group and user whose name has no key gets it
   (of twins, the first record), and the installation counts are made again
   from every row. The caller holds the computer table reserved, so no
   import or delete of this version is under way. */
CREATE OR ALTER PROCEDURE SPREPAIRAFTEROLDER
AS
BEGIN
  IF ((SELECT DUE FROM SPREPAIRDUE) = 0) THEN EXIT;
  EXECUTE PROCEDURE SPFILLNAMEKEYS;
  DELETE FROM QZSYS113;
  DELETE FROM QZSYS111;
  INSERT INTO QZSYS111 (SOFTWARE, INSTCOUNT)
    SELECT SOFTWARE, COUNT(*) FROM QZCOM050 WHERE SOFTWARE IS NOT NULL GROUP BY SOFTWARE;
  DELETE FROM QZSYS003;
END^

SET TERM ; ^
COMMIT;

/* One repair for what older trackers may have left before this version. */
INSERT INTO QZSYS003 (REPAIRAFTER)
  SELECT 0 FROM RDB$DATABASE
   WHERE NOT EXISTS (SELECT 1 FROM QZSYS003) AND EXISTS (SELECT 1 FROM QZCOM000);
COMMIT;

DELETE FROM QZSYS001;
INSERT INTO QZSYS001 (VERSION) VALUES (4);
COMMIT;
